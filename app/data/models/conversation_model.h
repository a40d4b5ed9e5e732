#pragma once

#include "core/utils/json.h"
#include "domain/entities/conversation.h"

// The JSON forms of a conversation. Every key is read with a type test and a default: a wrong
// type counts as absent, and no reader fails on an object. Times are in local time; a missing
// or unreadable activity time is the time of reading.
class ConversationModel {
public:
    ConversationModel() = delete;

    // An inbox entry: no reply-window data and no messages.
    static Conversation fromJson(const Json& json);
    // One conversation with its messages; "createdAt" is its time, and it has no last message,
    // count or unseen mark.
    static Conversation detailFromJson(const Json& json);
};

class ChatMessageModel {
public:
    ChatMessageModel() = delete;

    static ChatMessage fromJson(const Json& json);
};
