#pragma once

// Codes of the FTP engine; they travel as plain ints through its signals.

enum class FtpState : int { Unconnected = 0, HostLookup = 1, Connecting = 2, Connected = 3, LoggedIn = 4, Closing = 5 };

enum class FtpError : int { NoError = 0, UnknownError = 1, HostNotFound = 2, ConnectionRefused = 3, NotConnected = 4 };

enum class FtpTransferMode : int { Active = 0, Passive = 1 };

enum class FtpTransferType : int { Binary = 0, Ascii = 1 };

enum class FtpCommandKind : int {
    None = 0,
    SetTransferMode = 1,
    SetProxy = 2,
    ConnectToHost = 3,
    Login = 4,
    Close = 5,
    List = 6,
    Cd = 7,
    Get = 8,
    Put = 9,
    Remove = 10,
    Mkdir = 11,
    Rmdir = 12,
    Rename = 13,
    RawCommand = 14
};

// Where the control channel stands in one command/reply exchange.
enum class FtpControlState : int { Begin = 0, Idle = 1, Waiting = 2, Success = 3, Failure = 4 };

// ABOR written and its first reply not judged yet; then one more reply is swallowed.
enum class FtpAbortState : int { NotAborting = 0, AbortStarted = 1, WaitForAbortToFinish = 2 };

// States the data channel reports to the control channel.
enum class FtpDataState : int { Connected = 1, Closed = 2, HostNotFound = 3, ConnectionRefused = 4 };
