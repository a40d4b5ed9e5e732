#include "presentation/screens/historia/plan_nutricional.h"

#include "core/nutricion/nutricion.h"

#include <QRegularExpression>

bool PlanNutricional::esSuya(const QString& clave) {
    static const QRegularExpression celda(QStringLiteral("^s[1-4]_(lun|mar|mie|jue|vie|sab|dom)_"));
    static const QRegularExpression suplemento(QStringLiteral("^sup[1-8]_"));
    if (clave == u"planTipo" || celda.match(clave).hasMatch() ||
        suplemento.match(clave).hasMatch()) {
        return true;
    }
    for (const auto& comida : tiemposDeComida()) {
        if (clave == comida.clave) {
            return true;
        }
    }
    return false;
}
