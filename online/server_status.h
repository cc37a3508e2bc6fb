#pragma once

#include <cstdint>

namespace korvex {

// wParam of WM_SERVER_STATUS: how far the sign-in and the software list got. The login and list
// worker posts 3 and 11 on its way, then exactly one of the others and ends.
enum class ServerStatus : std::int64_t {
    ListComplete = 0,        // the list arrived; pendingQueue holds the accepted entries
    LoginAccepted = 3,       // the server accepted the login
    ListRequestSending = 11, // the list request is about to be sent
    NoSession = -1,          // no connection handle could be made
    BadServerAddress = -2,   // the server address is not usable
    LoginFailed = -3,        // lParam says why (LoginFailure)
    ListNotOpened = -4,      // the list request could not be set up
    ListNotReceived = -5,    // the list request or its answer failed on the way
    ListWithoutLength = -6,  // the list answer has no Content-Length
    FolderNotCreated = -8,   // the "DownLoad" folder could not be created
    ListFileNotCreated = -9, // "DownLoad/SoftInfo.txt" could not be written
    ListIsWebPage = -10,     // the list answer is a web page
    ListTooLarge = -11,      // the list is larger than the program holds, or memory ran out
};

// lParam of WM_SERVER_STATUS with ServerStatus::LoginFailed.
enum class LoginFailure : std::int64_t {
    Refused = 1,      // the answer does not begin with "ok" in any letter case
    AnswerUnread = 2, // the answer began but could not be read whole
    NotSent = 4,      // no answer: name lookup, connection or sending failed, or no answer in time
    NotOpened = 5,    // the login request could not be set up
    NotTrusted = 6,   // the https server's certificate could not be verified
};

} // namespace korvex
