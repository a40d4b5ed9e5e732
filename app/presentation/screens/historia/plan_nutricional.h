#pragma once

#include <QString>

// The meal-plan editor of a consultation's nutrition section.
class PlanNutricional {
public:
    // Whether a key of the nutrition map belongs to the meal plan ("planTipo", the one-day
    // meals, the cells "s1_lun_desayuno" to "s4_dom_merienda", the supplements "sup1_" to
    // "sup8_"); every other key belongs to the assessment.
    static bool esSuya(const QString& clave);
};
