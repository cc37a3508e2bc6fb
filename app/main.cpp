/*
 * Answers help, version or a wrong command line without a window; otherwise it runs the
 * application.
 */
#include "app/command_line.h"
#include "app/update_korvex_app.h"

int main(int argc, char** argv)
{
    if (const auto exitCode = korvex::AnswerWithoutWindow(argc, argv)) {
        return *exitCode;
    }
    korvex::CUpdateKorvexApp app(argc, argv);
    return app.Run();
}
