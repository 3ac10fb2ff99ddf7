#ifndef QUESTIONANSWER_H
#define QUESTIONANSWER_H

// The answer codes a question dialog leaves in its m_response. The device worker stores them
// unchanged in its own answer members, so the values are a contract and never change.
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

#endif // QUESTIONANSWER_H
