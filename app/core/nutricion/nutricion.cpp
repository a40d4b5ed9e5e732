/*
 * Turns the typed texts of a nutrition assessment and its meal plan into figures, labels and
 * ordered lists. Numbers enter through numeroNutricional, and one that cannot be read becomes an
 * empty optional that the calculations pass on, so a result is left out rather than guessed.
 * resumenNutricional combines those calculations into the summary lines. The plan functions find
 * their texts under keys built by clavePlan and claveSuplemento, walking the fixed lists of days
 * and meals, which therefore also set the order of the output. Apart from those constant lists
 * there is no shared state.
 */
#include "core/nutricion/nutricion.h"

#include "core/utils/numeros.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kPlanTipo = QStringLiteral("planTipo");

// A positive typed number, or none.
std::optional<double> positivo(const MapaDeTextos& mapa, const QString& clave) {
    // The number pattern takes no minus sign, so what this filter drops is a typed zero.
    const auto valor = numeroDe(mapa, clave);
    return valor && *valor > 0 ? valor : std::nullopt;
}

// An empty optional equals neither text, so an unknown sex gives false here without a separate
// test.
bool sexoConocido(const std::optional<QString>& sexo) {
    return sexo == QStringLiteral("hombre") || sexo == QStringLiteral("mujer");
}

// A rounded whole number as text, halves away from zero.
QString entero(double valor) {
    return coma(redondear(valor, 0), 0);
}

// Each limit belongs to the class above it: 18.5 is already "Normal" and 25 already "Sobrepeso".
// Callers pass the unrounded index, so the class does not depend on how the figure is displayed.
QString claseDeImc(double imc) {
    if (imc < 18.5) {
        return QStringLiteral("Bajo peso");
    }
    if (imc < 25) {
        return QStringLiteral("Normal");
    }
    if (imc < 30) {
        return QStringLiteral("Sobrepeso");
    }
    if (imc < 35) {
        return QStringLiteral("Obesidad grado I");
    }
    if (imc < 40) {
        return QStringLiteral("Obesidad grado II");
    }
    return QStringLiteral("Obesidad grado III");
}

QString conEtiqueta(QString valor, const std::optional<QString>& etiqueta) {
    if (etiqueta) {
        valor += QStringLiteral(" · ") + *etiqueta;
    }
    return valor;
}

}  // namespace

// Built on the first call and kept, so the reference stays valid. The key is what the "actividad"
// field holds, and the factor multiplies the resting expenditure.
const QList<NivelDeActividad>& nivelesDeActividad() {
    static const QList<NivelDeActividad> niveles = {
        {QStringLiteral("sedentaria"), 1.2, QStringLiteral("Sedentaria")},
        {QStringLiteral("ligera"), 1.375, QStringLiteral("Ligera")},
        {QStringLiteral("moderada"), 1.55, QStringLiteral("Moderada")},
        {QStringLiteral("intensa"), 1.725, QStringLiteral("Intensa")},
        {QStringLiteral("muy_intensa"), 1.9, QStringLiteral("Muy intensa")},
    };
    return niveles;
}

// These keys serve twice: alone they hold the texts of a daily plan, and as the last part of
// clavePlan those of a weekly or monthly one. Changing a key would orphan the texts stored under
// it.
const QList<TiempoDeComida>& tiemposDeComida() {
    static const QList<TiempoDeComida> tiempos = {
        {QStringLiteral("desayuno"), QStringLiteral("Desayuno")},
        {QStringLiteral("mediaManana"), QStringLiteral("Media mañana")},
        {QStringLiteral("almuerzo"), QStringLiteral("Almuerzo")},
        {QStringLiteral("mediaTarde"), QStringLiteral("Media tarde")},
        {QStringLiteral("merienda"), QStringLiteral("Merienda")},
    };
    return tiempos;
}

const QList<DiaDeLaSemana>& diasDeLaSemana() {
    static const QList<DiaDeLaSemana> dias = {
        {QStringLiteral("lun"), QStringLiteral("Lun"), QStringLiteral("Lunes")},
        {QStringLiteral("mar"), QStringLiteral("Mar"), QStringLiteral("Martes")},
        {QStringLiteral("mie"), QStringLiteral("Mié"), QStringLiteral("Miércoles")},
        {QStringLiteral("jue"), QStringLiteral("Jue"), QStringLiteral("Jueves")},
        {QStringLiteral("vie"), QStringLiteral("Vie"), QStringLiteral("Viernes")},
        {QStringLiteral("sab"), QStringLiteral("Sáb"), QStringLiteral("Sábado")},
        {QStringLiteral("dom"), QStringLiteral("Dom"), QStringLiteral("Domingo")},
    };
    return dias;
}

// Each key holds a percentage of the plan's kcal, and the last value, kcal per gram, converts that
// share into grams.
const QList<Macronutriente>& macronutrientes() {
    static const QList<Macronutriente> macros = {
        {QStringLiteral("proteinas"), QStringLiteral("proteínas"), 4},
        {QStringLiteral("carbohidratos"), QStringLiteral("carbohidratos"), 4},
        {QStringLiteral("grasas"), QStringLiteral("grasas"), 9},
    };
    return macros;
}

// Accepts a comma or a point as the decimal mark, with spaces around: " 70,5 " gives 70.5. A sign,
// a unit, a bare ".5" or a grouped "1.234,5" gives none, as does a missing text.
std::optional<double> numeroNutricional(const std::optional<QString>& texto) {
    // ASCII digits only: \d would also take other scripts' digits, which toDouble cannot read.
    static const QRegularExpression patron(QStringLiteral("^\\s*([0-9]+(?:[.,][0-9]+)?)\\s*$"));
    const auto hallado = patron.match(texto.value_or(QString()));
    if (!hallado.hasMatch()) {
        return std::nullopt;
    }
    bool leido = false;
    const double valor = hallado.captured(1).replace(u',', u'.').toDouble(&leido);
    return leido ? std::optional(valor) : std::nullopt;
}

// A key that is not in the map reads as an empty text and so gives none.
std::optional<double> numeroDe(const MapaDeTextos& mapa, const QString& clave) {
    return numeroNutricional(mapa.value(clave));
}

QString coma(double valor, int decimales) {
    return conComa(valor, decimales);
}

std::optional<double> factorDeActividad(const std::optional<QString>& clave) {
    for (const auto& nivel : nivelesDeActividad()) {
        if (clave == nivel.clave) {
            return nivel.factor;
        }
    }
    return std::nullopt;
}

std::optional<QString> nombreDeActividad(const std::optional<QString>& clave) {
    for (const auto& nivel : nivelesDeActividad()) {
        if (clave == nivel.clave) {
            return nivel.nombre;
        }
    }
    return std::nullopt;
}

// Mifflin-St Jeor equation, with `peso` in kg and `talla` in cm, for adults only. At 30 years, 80
// kg and 180 cm the base is 800 + 1125 - 150 = 1775, which gives 1780 for a man and 1614 for a
// woman. Written as !(x > 0), the tests refuse NaN as well as zero.
std::optional<double> gastoEnReposo(int edad, const std::optional<QString>& sexo, double peso,
                                    double talla) {
    if (!sexoConocido(sexo) || !(peso > 0) || !(talla > 0) || edad < 18) {
        return std::nullopt;
    }
    const double base = 10 * peso + 6.25 * talla - 5.0 * edad;
    return base + (sexo == QStringLiteral("hombre") ? 5 : -161);
}

// Needs all of weight, height, age, sex and a known activity level. A resting 1780 with "moderada"
// gives 1780 × 1.55 = 2759. A zero weight or height gets past the test here and is refused by
// gastoEnReposo.
std::optional<double> gastoTotalSugerido(const MapaDeTextos& nutricion, const MapaDeTextos& signos,
                                         std::optional<int> edad,
                                         const std::optional<QString>& sexo) {
    const auto peso = numeroDe(signos, QStringLiteral("peso"));
    const auto talla = numeroDe(signos, QStringLiteral("talla"));
    const auto factor = factorDeActividad(nutricion.value(QStringLiteral("actividad")));
    if (!peso || !talla || !edad || !factor) {
        return std::nullopt;
    }
    const auto reposo = gastoEnReposo(*edad, sexo, *peso, *talla);
    return reposo ? std::optional(*reposo * *factor) : std::nullopt;
}

std::optional<QString> riesgoPorCintura(const std::optional<QString>& sexo, double cintura) {
    if (!sexoConocido(sexo)) {
        return std::nullopt;
    }
    const bool hombre = sexo == QStringLiteral("hombre");
    // The higher limit goes first, since a waist that reaches it reaches the lower one too. Limits
    // are inclusive: a man's 94 cm is "riesgo aumentado" and his 102 cm "riesgo muy aumentado".
    if (cintura >= (hombre ? 102 : 88)) {
        return QStringLiteral("riesgo muy aumentado");
    }
    if (cintura >= (hombre ? 94 : 80)) {
        return QStringLiteral("riesgo aumentado");
    }
    return QStringLiteral("sin riesgo aumentado");
}

std::optional<CinturaCadera> indiceCinturaCadera(const std::optional<QString>& sexo, double cintura,
                                                 double cadera) {
    if (!(cadera > 0)) {
        return std::nullopt;
    }
    CinturaCadera resultado;
    resultado.indice = cintura / cadera;
    if (sexoConocido(sexo)) {
        const double limite = sexo == QStringLiteral("hombre") ? 0.9 : 0.85;
        resultado.riesgo = resultado.indice > limite ? QStringLiteral("riesgo aumentado")
                                                     : QStringLiteral("sin riesgo aumentado");
    }
    return resultado;
}

// All or nothing: one blank or unreadable macronutrient gives none instead of a partial sum that
// would look like a real total.
std::optional<Decimal> sumaDeMacros(const MapaDeTextos& nutricion) {
    Decimal suma;
    for (const auto& macro : macronutrientes()) {
        const QString texto = nutricion.value(macro.clave);
        if (!numeroNutricional(texto)) {
            return std::nullopt;
        }
        // A number can match the pattern and still be out of range for Decimal; that also counts
        // as no sum.
        try {
            const auto valor = Decimal::leer(texto);
            if (!valor) {
                return std::nullopt;
            }
            suma = suma + *valor;
        } catch (const NumeroFueraDeRango&) {
            return std::nullopt;
        }
    }
    return suma;
}

// Each line depends only on its own values, so a missing one drops the lines that need it and
// leaves the others in the same order.
QList<LineaDeResumen> resumenNutricional(const MapaDeTextos& nutricion, const MapaDeTextos& signos,
                                         std::optional<int> edad,
                                         const std::optional<QString>& sexo) {
    QList<LineaDeResumen> lineas;
    const auto peso = positivo(signos, QStringLiteral("peso"));
    const auto talla = positivo(signos, QStringLiteral("talla"));
    if (peso && talla) {
        // Height is typed in cm and the index needs metres: 80 kg and 180 cm give 80 / (1.8 × 1.8)
        // ≈ 24.7, "Normal".
        const double metros = *talla / 100;
        const double imc = *peso / (metros * metros);
        // The classes are for adults, so a minor gets the index without a label. An unknown age is
        // treated as an adult's.
        const auto clase = !edad || *edad >= 18 ? std::optional(claseDeImc(imc)) : std::nullopt;
        lineas.append(
            {QStringLiteral("IMC"), conEtiqueta(coma(imc) + QStringLiteral(" kg/m²"), clase)});
    }

    const auto cintura = positivo(nutricion, QStringLiteral("cintura"));
    if (cintura) {
        lineas.append(
            {QStringLiteral("Cintura"), conEtiqueta(coma(*cintura) + QStringLiteral(" cm"),
                                                    riesgoPorCintura(sexo, *cintura))});
    }
    const auto cadera = positivo(nutricion, QStringLiteral("cadera"));
    if (cintura && cadera) {
        // indiceCinturaCadera is empty only for a hip that is not positive, which positivo has
        // already excluded, so `cc` can be dereferenced below.
        const auto cc = indiceCinturaCadera(sexo, *cintura, *cadera);
        lineas.append({QStringLiteral("Índice cintura/cadera"),
                       conEtiqueta(coma(cc->indice, 2), cc->riesgo)});
    }

    const auto pesoLeido = numeroDe(signos, QStringLiteral("peso"));
    const auto tallaLeida = numeroDe(signos, QStringLiteral("talla"));
    const auto reposo = pesoLeido && tallaLeida && edad
                            ? gastoEnReposo(*edad, sexo, *pesoLeido, *tallaLeida)
                            : std::nullopt;
    if (reposo) {
        QString valor = entero(*reposo) + QStringLiteral(" kcal/día");
        if (const auto factor = factorDeActividad(nutricion.value(QStringLiteral("actividad")))) {
            // The total multiplies the unrounded resting figure; rounding happens only in the
            // text, so the two shown numbers may not match to the last unit.
            valor += QStringLiteral(" · total con su actividad: ") + entero(*reposo * *factor) +
                     QStringLiteral(" kcal/día");
        }
        lineas.append({QStringLiteral("Gasto en reposo (Mifflin-St Jeor)"), valor});
    }

    // Without a positive kcal there is no plan line, even when percentages were typed, because
    // their grams could not be worked out.
    if (const auto kcal = positivo(nutricion, QStringLiteral("kcal"))) {
        QStringList partes{entero(*kcal) + QStringLiteral(" kcal/día")};
        for (const auto& macro : macronutrientes()) {
            const auto porcentaje = positivo(nutricion, macro.clave);
            if (porcentaje) {
                // 50 % of 2000 kcal as carbohydrates is 1000 kcal, at 4 kcal per gram 250 g; 30 %
                // as fat is 600 kcal, at 9 kcal per gram about 67 g.
                const double gramos = *porcentaje * *kcal / 100 / macro.kcalPorGramo;
                partes.append(macro.nombre + u' ' + entero(*porcentaje) + QStringLiteral(" % (") +
                              entero(gramos) + QStringLiteral(" g)"));
            }
        }
        lineas.append({QStringLiteral("Plan"), partes.join(QStringLiteral(" · "))});
    }
    return lineas;
}

// A missing or unknown type falls back to "diario", so callers only have to deal with three
// values.
QString tipoDePlan(const MapaDeTextos& plan) {
    const QString tipo = plan.value(kPlanTipo);
    return tipo == QStringLiteral("semanal") || tipo == QStringLiteral("mensual")
               ? tipo
               : QStringLiteral("diario");
}

QList<int> semanasDe(const QString& tipo) {
    return tipo == QStringLiteral("mensual") ? QList<int>{1, 2, 3, 4} : QList<int>{1};
}

// Week 2, "lun" and "almuerzo" give "s2_lun_almuerzo". Stored plans are read by this exact form.
QString clavePlan(int semana, const QString& dia, const QString& comida) {
    return u's' + QString::number(semana) + u'_' + dia + u'_' + comida;
}

// Number 3 and "dosis" give "sup3_dosis".
QString claveSuplemento(int numero, const QString& campo) {
    return QStringLiteral("sup") + QString::number(numero) + u'_' + campo;
}

// Only what has text is returned: a day without meals and a week without days are left out, so a
// week's position in the list may differ from its number. A daily plan gives an empty list, as its
// texts are not kept by day.
QList<SemanaDelPlan> planPorDias(const MapaDeTextos& plan) {
    const QString tipo = tipoDePlan(plan);
    QList<SemanaDelPlan> semanas;
    if (tipo == QStringLiteral("diario")) {
        return semanas;
    }
    for (const int semana : semanasDe(tipo)) {
        SemanaDelPlan esta{semana, {}};
        for (const auto& dia : diasDeLaSemana()) {
            DiaDelPlan hoy{dia.nombre, {}};
            for (const auto& comida : tiemposDeComida()) {
                const QString texto =
                    plan.value(clavePlan(semana, dia.clave, comida.clave)).trimmed();
                if (!texto.isEmpty()) {
                    hoy.comidas.append({comida.nombre, texto});
                }
            }
            if (!hoy.comidas.isEmpty()) {
                esta.dias.append(hoy);
            }
        }
        if (!esta.dias.isEmpty()) {
            semanas.append(esta);
        }
    }
    return semanas;
}

// Looks at the eight numbered slots in order. A slot without a product is skipped even if its dose
// or duration is filled in, and the slots after it are still read.
QList<Suplemento> suplementosDe(const MapaDeTextos& plan) {
    QList<Suplemento> suplementos;
    for (int n = 1; n <= 8; ++n) {
        const auto campo = [&](const char* nombre) {
            return plan.value(claveSuplemento(n, QLatin1String(nombre))).trimmed();
        };
        Suplemento s{campo("producto"), campo("dosis"), campo("cuando"), campo("duracion")};
        if (!s.producto.isEmpty()) {
            suplementos.append(s);
        }
    }
    return suplementos;
}

// Empty parts leave no stray separator: a product and a duration alone are joined by a single " ·
// ".
QString lineaDeSuplemento(const Suplemento& suplemento) {
    QStringList partes;
    for (const QString& valor :
         {suplemento.producto, suplemento.dosis, suplemento.cuando, suplemento.duracion}) {
        if (!valor.isEmpty()) {
            partes.append(valor);
        }
    }
    return partes.join(QStringLiteral(" · "));
}

// The bare meal keys are checked whatever the plan's type is; texts kept by day count only when
// the type is weekly or monthly, since planPorDias is empty otherwise.
bool hayPlanDeAlimentacion(const MapaDeTextos& plan) {
    for (const auto& comida : tiemposDeComida()) {
        if (!plan.value(comida.clave).trimmed().isEmpty()) {
            return true;
        }
    }
    return !planPorDias(plan).isEmpty();
}

// One non-blank field outside the basic list is enough, and the basic ones alone never are. A
// field added to the basic form must therefore be listed here too, or filling it in would make the
// assessment count as complete.
bool esValoracionCompleta(const MapaDeTextos& nutricion) {
    static const QStringList basicas = {
        QStringLiteral("cintura"),         QStringLiteral("cadera"), QStringLiteral("actividad"),
        QStringLiteral("comidasAlDia"),    QStringLiteral("agua"),   QStringLiteral("habitos"),
        QStringLiteral("recomendaciones"),
    };
    for (auto it = nutricion.cbegin(); it != nutricion.cend(); ++it) {
        if (!basicas.contains(it.key()) && !it.value().trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}
