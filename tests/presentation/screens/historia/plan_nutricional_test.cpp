#include "presentation/screens/historia/plan_nutricional.h"

#include <gtest/gtest.h>

namespace {

TEST(PlanNutricionalTest, EsSuyaDrawsTheLineBetweenPlanAndAssessment) {
    const std::pair<const char*, bool> casos[] = {
        {"planTipo", true},
        {"almuerzo", true},
        {"mediaManana", true},
        {"s1_lun_desayuno", true},
        {"s4_dom_merienda", true},
        {"s2_mie_", true},
        {"sup1_producto", true},
        {"sup8_cuando", true},
        {"s5_lun_desayuno", false},
        {"s0_lun_desayuno", false},
        {"s1_lunes_almuerzo", false},
        {"sup9_producto", false},
        {"sup10_dosis", false},
        {"kcal", false},
        {"cintura", false},
        {"Almuerzo", false},
        {"", false},
    };
    for (const auto& [clave, suya] : casos) {
        EXPECT_EQ(PlanNutricional::esSuya(QString::fromUtf8(clave)), suya) << clave;
    }
}

}  // namespace
