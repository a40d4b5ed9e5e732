#pragma once

#include <QString>

// One answer of the assistant's knowledge base.
struct Faq {
    QString id;
    QString question;
    QString answer;
};
