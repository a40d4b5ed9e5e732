/*
 * Builds a changed copy of an entry and leaves the original alone: fields set in the changes win,
 * the rest stay, so id and category can be replaced but not reset to none.
 */
#include "domain/entities/faq.h"

Faq Faq::copyWith(const Cambios& cambios) const {
    Faq copia = *this;
    if (cambios.id) {
        copia.id = cambios.id;
    }
    copia.question = cambios.question.value_or(question);
    copia.answer = cambios.answer.value_or(answer);
    copia.keywords = cambios.keywords.value_or(keywords);
    copia.channels = cambios.channels.value_or(channels);
    copia.isActive = cambios.isActive.value_or(isActive);
    copia.priority = cambios.priority.value_or(priority);
    if (cambios.category) {
        copia.category = cambios.category;
    }
    return copia;
}
