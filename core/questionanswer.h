#pragma once

// The answer codes of the question dialogs. The workers pass them on unchanged and the log book
// acts on them, so the values are a contract and never change.
namespace QuestionAnswer {

enum Code : int {
    NotAnswered = -1,
    Cancel = 1,
    NextDevice = 2,
    Connect = 3,
    Yes = 4, // also "continue"
    No = 5,
    YesToAll = 6,
    NoToAll = 7,
};

} // namespace QuestionAnswer
