#pragma once

#include "core/utils/json.h"
#include "domain/entities/faq.h"

// The JSON form of a knowledge-base entry. Reading never fails: missing or mistyped values
// take their defaults (an empty, switched-on entry without id).
class FaqModel {
public:
    FaqModel() = delete;

    static Faq fromJson(const Json& json);
    // The body of a create, an update and an imported item: question, answer, keywords,
    // channels, isActive, priority and, when not blank, category. No id and no dates.
    static Json toJson(const Faq& faq);
};
