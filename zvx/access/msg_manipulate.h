// The one entry through which the message collectors ask for message
// manipulation: checks the platform, the queue manager's state and the
// caller's message access, makes or advances the request, hands it to the
// collection thread and waits for it.
#pragma once

namespace zvx {

class MessageManRequest;
class ZVX_Originnode_Data;

// Operations: 1 list, 2 show one, 3 retry, 4 show data, 5 delete, 6 start a
// browse, 7 next of the browse, 8 end the browse, 9 purge up to 300,000
// messages, 10 purge. For operation 6 an empty queueName (a buffer of 49
// bytes) receives the dead-letter queue's name. After operation 8 the request
// is freed and *request is none. Returns 0, 2059, 9008, 9100 or the request's
// reason code. user: the requesting user, at most 16 characters, terminated.
int ZVX_MsgManipulate(MessageManRequest** request, int operation, ZVX_Originnode_Data* origin, char* queueName,
                      const unsigned char* msgId, const unsigned char* correlId, const char* checkValue,
                      const char* user, const char* retryQmgr, const char* retryQueue);

}  // namespace zvx
