#pragma once

// The login step of start-up, between the service locator's first and second stage (the
// users model and the message helper exist, the style sheet is applied):
// - a super user exists: the user whose name is stored for the automatic login is logged in
//   without a dialog when a name is stored and that user exists; otherwise the login dialog;
// - no super user and the factory asks for one to be made: "admin" is created and logged in,
//   and must set its password at once;
// - no super user otherwise: the first super-user dialog.
// True when somebody is logged in; false means the program ends.
class KVStartupLogin
{
public:
    static bool run();
};
