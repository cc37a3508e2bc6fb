#pragma once

namespace korvex::cli {

// Catches Ctrl-C (SIGINT) and SIGTERM from now on, so that a run can stop between steps and
// leave the card in order instead of dying half-way.
void CatchInterrupts();

// True once an interrupt arrived.
bool Interrupted();

} // namespace korvex::cli
