#ifndef QUESTIONANSWER_H
#define QUESTIONANSWER_H

// The answer codes a question dialog leaves in its m_response.
#include "core/questionanswer.h"

#endif // QUESTIONANSWER_H
