/*
 * Turns a child's birth date, sex and measurements into growth scores, and writes the summary
 * lines and age reminders that go with them. `crecimiento` drives the scoring: it settles which
 * age and height to use, then sends each measurement through `medir`, which finds the table, reads
 * its L, M and S at that point, computes the Z score and names its band. `resumenPediatrico` puts
 * these results and the stored answers into labelled lines, while `loQueTocaPorEdad` works apart
 * from them, on the age and the answers still missing. Input that is missing or out of range gives
 * an empty optional or drops a line. Parsed tables stay in a cache inside `tablaOms`.
 */
#include "core/pediatria/pediatria.h"

#include "core/pediatria/tablas_oms.h"
#include "core/utils/numeros.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

namespace {

// The day the practice lives in: the instant's local calendar day, not its UTC day.
std::optional<QDate> diaDe(const QDateTime& instante) {
    if (!instante.isValid()) {
        return std::nullopt;
    }
    return instante.toLocalTime().date();
}

// Only exactly 1 takes the singular, so a newborn gets "0 días". The words are decoded as UTF-8
// because they carry accents.
QString conUnidad(int n, const char* una, const char* varias) {
    return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? una : varias);
}

}  // namespace

// The pattern is tied to the start only, so a time after the date is ignored. "2023-02-30" is read
// as 1 February plus 29 days, which is 2 March 2023.
std::optional<QDate> leerFechaDeNacimiento(const QString& texto) {
    static const QRegularExpression patron(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"));
    const auto hallado = patron.match(texto);
    if (!hallado.hasMatch()) {
        return std::nullopt;
    }
    // Built by adding, so an out-of-range month or day carries over.
    const QDate fecha = QDate(hallado.captured(1).toInt(), 1, 1)
                            .addMonths(hallado.captured(2).toInt() - 1)
                            .addDays(hallado.captured(3).toInt() - 1);
    // Year 0000 ends here as nothing, since `QDate` has no year 0.
    return fecha.isValid() ? std::optional(fecha) : std::nullopt;
}

std::optional<int> diasDeVida(const QString& nacimiento, const QDateTime& referencia) {
    const auto desde = leerFechaDeNacimiento(nacimiento);
    const auto hasta = diaDe(referencia);
    if (!desde || !hasta) {
        return std::nullopt;
    }
    const qint64 dias = desde->daysTo(*hasta);
    // The day of birth counts as 0; a birth after the reference day gives nothing.
    return dias >= 0 ? std::optional(int(dias)) : std::nullopt;
}

std::optional<int> mesesCumplidos(const QString& nacimiento, const QDateTime& referencia) {
    const auto desde = leerFechaDeNacimiento(nacimiento);
    const auto hasta = diaDe(referencia);
    if (!desde || !hasta) {
        return std::nullopt;
    }
    int meses = (hasta->year() - desde->year()) * 12 + (hasta->month() - desde->month());
    // The current month counts only once the day of birth is reached. Born on 31 January, a child
    // has 0 months on 28 February and 1 on 1 March.
    if (hasta->day() < desde->day()) {
        --meses;
    }
    return meses >= 0 ? std::optional(meses) : std::nullopt;
}

// The unit gets finer the younger the child: years and months from 12 months on, months from 3,
// then weeks, and days in the first week. 26 months read "2 años 2 meses"; 80 days, still under 3
// months, read "11 semanas".
std::optional<QString> edadComoMsp(const QString& nacimiento, const QDateTime& referencia) {
    const auto dias = diasDeVida(nacimiento, referencia);
    const auto meses = mesesCumplidos(nacimiento, referencia);
    if (!dias || !meses) {
        return std::nullopt;
    }
    if (*meses >= 12) {
        QString texto = conUnidad(*meses / 12, "año", "años");
        if (const int resto = *meses % 12; resto >= 1) {
            texto += u' ' + conUnidad(resto, "mes", "meses");
        }
        return texto;
    }
    if (*meses >= 3) {
        return QString::number(*meses) + QStringLiteral(" meses");
    }
    const int semanas = *dias / 7;
    return semanas >= 1 ? conUnidad(semanas, "semana", "semanas") : conUnidad(*dias, "día", "días");
}

namespace {

// The average month, 365.25 / 12 days.
constexpr double kDiasPorMes = 30.4375;
// Slack for rounding errors when a position in a table is compared with a whole row.
constexpr double kCasiCero = 1e-9;

// 60 × 30.4375 is 1826.25, so day 1826 is the last one under five. `tablaDe` makes the same cut;
// the two must agree or a score from one table would get the names of the other age group.
bool menorDeCinco(int dias) {
    return dias / kDiasPorMes < 60;
}

// A key that is absent reads as empty text, so absent, empty and blank answers all count as empty.
bool vacio(const MapaDeTextos& mapa, const QString& clave) {
    return mapa.value(clave).trimmed().isEmpty();
}

// The first band whose limit is passed: below the lowest, above the highest.
struct Regla {
    // True for a lower bound, met when z is below the limit; false for an upper one, met when z is
    // above. Both are strict, so a z of exactly -2 does not pass a limit of -2.
    bool debajo;
    double limite;
    const char* clase;
};

// The first rule met wins, so each side must list its most extreme limit first. With 1 ahead of 3,
// a z of 3.4 would stop at the mildest name.
QString primeraQueVale(std::initializer_list<Regla> reglas, double z) {
    for (const auto& regla : reglas) {
        if (regla.debajo ? z < regla.limite : z > regla.limite) {
            return QString::fromUtf8(regla.clase);
        }
    }
    return QStringLiteral("Rango normal");
}

// Serves both weight for height and the under-five BMI. A z of 2.4 misses 3, passes 2 and gives
// "Sobrepeso".
QString clasePesoTalla(double z) {
    return primeraQueVale({{true, -3, "Emaciación severa o desnutrición aguda severa"},
                           {true, -2, "Desnutrición aguda moderada"},
                           {false, 3, "Obesidad"},
                           {false, 2, "Sobrepeso"},
                           {false, 1, "Riesgo de sobrepeso"}},
                          z);
}

}  // namespace

// These keys are also compared as plain text in `tablaDe`, `clasificar` and `limitesPlausibles`,
// so a renamed key must change in all of them.
const OpcionesPediatricas& nombresDeIndicador() {
    static const OpcionesPediatricas nombres = {
        {"peso_edad", "Peso para la edad"},
        {"talla_edad", "Longitud/talla para la edad"},
        {"peso_talla", "Peso para la longitud/talla"},
        {"imc_edad", "IMC para la edad"},
        {"pc_edad", "Perímetro cefálico para la edad"},
    };
    return nombres;
}

// Lowest and highest believable Z of each indicator. `medir` flags a score outside them but still
// returns it.
const QMap<QString, std::pair<double, double>>& limitesPlausibles() {
    static const QMap<QString, std::pair<double, double>> limites = {
        {"peso_edad", {-6, 5}}, {"talla_edad", {-6, 6}}, {"peso_talla", {-5, 5}},
        {"imc_edad", {-5, 5}},  {"pc_edad", {-5, 5}},
    };
    return limites;
}

// `tallaParaCurvas` compares against these same keys to correct the height.
const OpcionesPediatricas& posiciones() {
    static const OpcionesPediatricas opciones = {
        {"acostado", "Acostado (longitud)"},
        {"de_pie", "De pie (talla)"},
    };
    return opciones;
}

const OpcionesPediatricas& alimentaciones() {
    static const OpcionesPediatricas opciones = {
        {"lactancia_exclusiva", "Lactancia materna exclusiva"},
        {"lactancia_y_formula", "Lactancia materna y fórmula"},
        {"formula", "Fórmula"},
        {"complementaria", "Lactancia y alimentación complementaria"},
        {"familiar", "Alimentación familiar"},
    };
    return opciones;
}

const OpcionesPediatricas& resultadosDenver() {
    static const OpcionesPediatricas opciones = {
        {"normal", "Normal"}, {"dudoso", "Dudoso"}, {"anormal", "Anormal"}};
    return opciones;
}

const OpcionesPediatricas& estadosDeVacunas() {
    static const OpcionesPediatricas opciones = {
        {"al_dia", "Al día"}, {"incompletas", "Incompletas"}, {"no_sabe", "No trae el carné"}};
    return opciones;
}

const OpcionesPediatricas& estadosDeTamizaje() {
    static const OpcionesPediatricas opciones = {{"hecho", "Hecho"}, {"pendiente", "Pendiente"}};
    return opciones;
}

// An unknown or empty key gives nothing, which the summary turns into a line left out.
std::optional<QString> etiquetaDe(const OpcionesPediatricas& opciones, const QString& clave) {
    for (const auto& opcion : opciones) {
        if (opcion.clave == clave) {
            return opcion.etiqueta;
        }
    }
    return std::nullopt;
}

const QList<TextoPediatrico>& textosPediatricos() {
    static const QList<TextoPediatrico> textos = {
        {"alimentacionNotas", 2, "Alimentación (detalle)"},
        {"desarrollo", 2, "Desarrollo psicomotor"},
        {"suplementos", 1, "Suplementos (detalle)"},
    };
    return textos;
}

// Commas and semicolons are skipped alike, so the result is one flat list in which every three
// numbers make a row, in the order L, M, S.
TablaOms leerTablaOms(std::string_view filas, double inicio, double paso) {
    TablaOms tabla{inicio, paso, {}};
    // Semicolons stand between rows, so there is one row more than there are semicolons: two of
    // them mean 3 rows and 9 numbers.
    tabla.valores.reserve(std::count(filas.begin(), filas.end(), ';') * 3 + 3);
    const char* p = filas.data();
    const char* const fin = p + filas.size();
    while (p < fin) {
        double valor = 0;
        // `from_chars` ignores the locale and does not skip blanks, so a space or line break
        // before a number would end the reading there.
        const auto [siguiente, error] = std::from_chars(p, fin, valor);
        if (error != std::errc()) {
            break;  // the built-in texts are well formed
        }
        tabla.valores.push_back(valor);
        p = siguiente + 1;  // past "," or ";"
    }
    return tabla;
}

// Each pair of name and sex is parsed once, on first use. An unknown name is stored too, as a
// table without values.
const TablaOms& tablaOms(const QString& nombre, const QString& sexo) {
    // Parsed tables for the life of the process; std::map keeps references stable.
    static std::map<QString, TablaOms> leidas;
    const QString clave = nombre + u'/' + sexo;
    if (const auto hallada = leidas.find(clave); hallada != leidas.end()) {
        return hallada->second;
    }
    TablaOms tabla;
    const std::string nombreLatin = nombre.toStdString();
    for (int i = 0; i < numeroDeTablasOms; ++i) {
        const TablaOmsCruda& cruda = tablasOms[i];
        if (cruda.nombre == nombreLatin) {
            // Anything but "hombre" takes the girls' column; `crecimiento` lets only the two known
            // values get this far.
            tabla = leerTablaOms(sexo == u"hombre" ? cruda.hombres : cruda.mujeres, cruda.inicio,
                                 cruda.paso);
            break;
        }
    }
    return leidas.emplace(clave, std::move(tabla)).first->second;
}

std::optional<Lms> lmsEn(const TablaOms& tabla, double x) {
    const int n = tabla.filas();
    if (n == 0) {
        return std::nullopt;
    }
    // The position of x counted in rows, with a fraction between two of them. In a table that
    // starts at 45 in steps of 0.5, 45.2 gives 0.4: row 0 plus 40% of the way to row 1.
    const double p = (x - tabla.inicio) / tabla.paso;
    if (p < -kCasiCero || p > (n - 1) + kCasiCero) {
        return std::nullopt;
    }
    // The slack before rounding down makes 6.9999999999 count as row 7. The clamp covers positions
    // a hair outside the ends, which the check above let pass.
    const int i = std::clamp(int(std::floor(p + kCasiCero)), 0, n - 1);
    const double f = p - i;
    const double* fila = tabla.valores.data() + 3 * i;
    // Interpolates only when x really falls between rows; the last row has no next one to read.
    if (f >= kCasiCero && i < n - 1) {
        const double* otra = fila + 3;
        return Lms{fila[0] + (otra[0] - fila[0]) * f, fila[1] + (otra[1] - fila[1]) * f,
                   fila[2] + (otra[2] - fila[2]) * f};
    }
    return Lms{fila[0], fila[1], fila[2]};
}

// Also decides the unit of x: days under five, months from five on, and the height itself for
// weight for height. Nothing comes back when no table covers the age.
std::optional<TablaEnX> tablaDe(const QString& indicador, const QString& sexo, int dias,
                                std::optional<double> talla) {
    const double meses = dias / kDiasPorMes;
    const bool cinco = meses < 60;
    const auto en = [&](const char* nombre, double x) -> std::optional<TablaEnX> {
        return TablaEnX{tablaOms(QString::fromLatin1(nombre), sexo), x};
    };
    if (indicador == u"peso_edad") {
        if (cinco) {
            return en("peso_edad_0a5", dias);
        }
        // 121 months are 3682.9 days, so weight for age ends shortly after the tenth birthday,
        // while height and BMI go on to 229 months.
        return meses < 121 ? en("peso_edad_5a10", meses) : std::nullopt;
    }
    if (indicador == u"talla_edad" || indicador == u"imc_edad") {
        const bool talla_ = indicador == u"talla_edad";
        if (cinco) {
            return en(talla_ ? "talla_edad_0a5" : "imc_edad_0a5", dias);
        }
        return meses < 229 ? en(talla_ ? "talla_edad_5a19" : "imc_edad_5a19", meses) : std::nullopt;
    }
    if (indicador == u"pc_edad") {
        return cinco ? en("pc_edad_0a5", dias) : std::nullopt;
    }
    if (indicador == u"peso_talla" && cinco && talla) {
        // Up to day 730 the table expects a length measured lying down, afterwards a standing
        // height. `tallaParaCurvas` changes over on the same day, so the two limits must move
        // together.
        return en(dias <= 730 ? "peso_longitud" : "peso_talla", *talla);
    }
    return std::nullopt;
}

// The LMS formula, ((value / M)^L - 1) / (L × S), for L other than 0. With L = 1, M = 10 and S =
// 0.1, a value of 12 gives (1.2 - 1) / 0.1 = 2.
double puntajeZ(const Lms& lms, bool colasRestringidas, double valor) {
    const auto [l, m, s] = lms;
    const double z = (std::pow(valor / m, l) - 1) / (l * s);
    if (!colasRestringidas || (z >= -3 && z <= 3)) {
        return z;
    }
    // The formula turned round: the measurement that lies exactly at a Z of k.
    const auto sd = [&](double k) {
        return m * std::pow(1 + k * l * s, 1 / l);
    };
    // Past 3 the score grows in a straight line, one unit for each distance between the values at
    // 2 and 3. With L = -1, M = 10 and S = 0.1 these are 12.5 and 14.29, so a value of 16 gives 3
    // + 1.71 / 1.79 = 3.96, not the raw 3.75.
    if (z > 3) {
        const double sd3 = sd(3);
        return 3 + (valor - sd3) / (sd3 - sd(2));
    }
    // The mirror case: the value lies below the one at -3, so the fraction is negative and takes
    // the score further down.
    const double sd3 = sd(-3);
    return -3 + (valor - sd3) / (sd(-2) - sd3);
}

// The share of a normal distribution below z, through a polynomial approximation of the error
// function. That holds for positive arguments, so it works on |z| and the last line puts the sign
// back: 0 gives 50 and -2 gives about 2.3.
double percentil(double z) {
    const double a = std::abs(z) / std::sqrt(2.0);
    const double t = 1 / (1 + 0.3275911 * a);
    const double e =
        1 - t *
                (0.254829592 +
                 t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
                std::exp(-a * a);
    return (z >= 0 ? (1 + e) : (1 - e)) / 2 * 100;
}

QString clasificar(const QString& indicador, int dias, double z) {
    const bool cinco = menorDeCinco(dias);
    if (indicador == u"peso_edad") {
        if (z < -3) {
            return QStringLiteral("Bajo peso severo");
        }
        if (z < -2) {
            return QStringLiteral("Peso bajo");
        }
        // A high weight for age is not given a name of its own; under five it points to weight for
        // height instead.
        return z > 1 && cinco
                   ? QStringLiteral("Posible problema de crecimiento: mira el peso para la talla")
                   : QStringLiteral("Rango normal");
    }
    if (indicador == u"talla_edad") {
        // Both ages share the same limits and differ only in the names.
        return cinco
                   ? primeraQueVale({{true, -3, "Desnutrición crónica severa o baja talla severa"},
                                     {true, -2, "Desnutrición crónica o talla baja"},
                                     {false, 3, "Muy alto para la edad"}},
                                    z)
                   : primeraQueVale({{true, -3, "Talla baja severa"},
                                     {true, -2, "Talla baja"},
                                     {false, 3, "Muy alto para la edad"}},
                                    z);
    }
    if (indicador == u"peso_talla" || (indicador == u"imc_edad" && cinco)) {
        return clasePesoTalla(z);
    }
    if (indicador == u"imc_edad") {
        // From five on the upper limits are stricter: a z of 2.5 is "Obesidad" here but
        // "Sobrepeso" under five.
        return primeraQueVale({{true, -3, "Delgadez severa"},
                               {true, -2, "Delgadez"},
                               {false, 2, "Obesidad"},
                               {false, 1, "Sobrepeso"}},
                              z);
    }
    if (indicador == u"pc_edad") {
        return primeraQueVale({{true, -2, "Microcefalia"}, {false, 2, "Macrocefalia"}}, z);
    }
    return QStringLiteral("Rango normal");
}

std::optional<Medicion> medir(const QString& indicador, const QString& sexo, int dias,
                              std::optional<double> talla, double valor) {
    // Written as a negation so that NaN is turned away along with zero and negatives.
    if (!(valor > 0)) {
        return std::nullopt;
    }
    const auto donde = tablaDe(indicador, sexo, dias, talla);
    if (!donde) {
        return std::nullopt;
    }
    const auto lms = lmsEn(donde->tabla, donde->x);
    if (!lms) {
        return std::nullopt;
    }
    // The three indicators that involve weight use the straight-line tails; height and head
    // circumference keep the raw formula.
    const bool restringidas =
        indicador == u"peso_edad" || indicador == u"peso_talla" || indicador == u"imc_edad";
    // Rounded before it is classified, so the name matches the number shown: -2.004 becomes -2.00
    // and is not below -2.
    const double z = redondear(puntajeZ(*lms, restringidas, valor), 2);
    // An indicator without limits would get 0 and 0 here, and any score other than 0 would be
    // flagged.
    const auto [bajo, alto] = limitesPlausibles().value(indicador);
    return Medicion{indicador,           valor, z, percentil(z), clasificar(indicador, dias, z),
                    z < bajo || z > alto};
}

// A child born from week 22 up to before week 37 has the weeks short of 40 taken off, until day
// 730 of real age. Born at 32 weeks, 8 × 7 = 56 days go, so day 100 is read as day 44; before day
// 56 the result stays at 0.
EdadParaCurvas edadParaCurvas(int dias, std::optional<double> semanas) {
    if (semanas && *semanas >= 22 && *semanas < 37 && dias < 731) {
        const int menos = int(redondear((40 - *semanas) * 7, 0));
        return {true, std::max(dias - menos, 0)};
    }
    return {false, dias};
}

// A body measures about 0.7 cm more lying than standing, so a measurement taken the other way is
// converted to what the table expects. 80 cm standing at 400 days becomes 80.7; with no position
// recorded it stays as it is.
double tallaParaCurvas(int dias, const std::optional<QString>& posicion, double talla) {
    if (dias < 731 && posicion == u"de_pie") {
        return talla + 0.7;
    }
    if (dias >= 731 && posicion == u"acostado") {
        return talla - 0.7;
    }
    return talla;
}

std::optional<Crecimiento> crecimiento(const MapaDeTextos& pediatria, const MapaDeTextos& signos,
                                       const QString& nacimiento,
                                       const std::optional<QString>& sexo,
                                       const QDateTime& referencia) {
    // The tables are split by sex, so without one of these two values, or with none, there is
    // nothing to compute.
    if (sexo != u"hombre" && sexo != u"mujer") {
        return std::nullopt;
    }
    const auto vividos = diasDeVida(nacimiento, referencia);
    // The limit applies to the real age; the corrected one is used only from here on, for the
    // curves.
    if (!vividos || *vividos / kDiasPorMes >= 229) {
        return std::nullopt;
    }
    const auto curvas = edadParaCurvas(*vividos, numeroDe(pediatria, "semanasAlNacer"));
    const auto peso = numeroDe(signos, "peso");
    const auto medida = numeroDe(signos, "talla");
    const auto cefalico = numeroDe(pediatria, "perimetroCefalico");
    std::optional<double> talla;
    if (medida) {
        talla = tallaParaCurvas(curvas.dias, pediatria.value("posicion"), *medida);
    }

    // The age text comes from the birth date and stays uncorrected, while `dias` holds the age
    // used on the curves.
    Crecimiento resultado{edadComoMsp(nacimiento, referencia).value_or(QString()),
                          curvas.dias,
                          curvas.corregida,
                          talla,
                          {}};
    // A measurement that is missing, or that `medir` cannot place, is skipped. The result can
    // therefore exist with an empty list.
    const auto agregar = [&](const char* indicador, std::optional<double> valor) {
        if (!valor) {
            return;
        }
        if (auto m = medir(QString::fromLatin1(indicador), *sexo, curvas.dias, talla, *valor)) {
            resultado.mediciones.append(std::move(*m));
        }
    };
    agregar("peso_edad", peso);
    agregar("talla_edad", talla);
    agregar("peso_talla", peso && talla ? peso : std::nullopt);
    // Height is in centimetres, hence the division by 100: 12 kg at 80 cm give 12 / 0.64 = 18.75.
    agregar("imc_edad",
            peso && talla ? std::optional(*peso / std::pow(*talla / 100, 2)) : std::nullopt);
    agregar("pc_edad", cefalico);
    return resultado;
}

QString textoDeMedicion(const Medicion& medicion) {
    const double p = medicion.percentil;
    // Beyond these ends one decimal could read as 0,0 or 100,0, so the limit is shown instead.
    const QString textoDePercentil = p < 0.1    ? QStringLiteral("< 0,1")
                                     : p > 99.9 ? QStringLiteral("> 99,9")
                                                : coma(p, 1);
    // The sign is written apart from the absolute value, to get a real minus and an explicit plus,
    // which zero takes too. A z of 2.15 starts "Z +2,15 · percentil 98,4".
    QString texto = QStringLiteral("Z ") + (medicion.z >= 0 ? u'+' : u'\u2212') +
                    coma(std::abs(medicion.z), 2) + QStringLiteral(" · percentil ") +
                    textoDePercentil + QStringLiteral(" · ") + medicion.clase;
    if (medicion.fueraDeRango) {
        texto += QStringLiteral(" (revisa la medida)");
    }
    return texto;
}

QList<LineaDeResumen> resumenPediatrico(const MapaDeTextos& pediatria, const MapaDeTextos& signos,
                                        const QString& nacimiento,
                                        const std::optional<QString>& sexo,
                                        const QDateTime& referencia) {
    QList<LineaDeResumen> lineas;
    // With no paediatric answers at all there is no summary, even if the vital signs alone could
    // be scored.
    if (pediatria.isEmpty()) {
        return lineas;
    }
    // Empty values are dropped here, so the calls below need not check whether a question was
    // answered.
    const auto agregar = [&](const QString& etiqueta, const QString& valor) {
        if (!valor.isEmpty()) {
            lineas.append({etiqueta, valor});
        }
    };
    const auto opcion = [&](const OpcionesPediatricas& opciones, const char* clave) {
        return etiquetaDe(opciones, pediatria.value(QString::fromLatin1(clave)))
            .value_or(QString());
    };
    // Only the exact answer "si" adds the part; a "no" and a missing answer look the same in the
    // summary.
    const auto siDice = [&](QStringList& partes, const char* clave, const QString& parte) {
        if (pediatria.value(QString::fromLatin1(clave)) == u"si") {
            partes.append(parte);
        }
    };

    const auto resultado = crecimiento(pediatria, signos, nacimiento, sexo, referencia);
    if (resultado) {
        agregar("Edad", resultado->edad + (resultado->corregida
                                               ? QStringLiteral(" (curvas con la edad corregida)")
                                               : QString()));
    }

    QStringList alNacer;
    const std::pair<const char*, const char*> deNacimiento[] = {
        {"semanasAlNacer", " semanas"}, {"pesoAlNacer", " g"}, {"tallaAlNacer", " cm"}};
    for (const auto& [clave, unidad] : deNacimiento) {
        const QString texto = pediatria.value(QString::fromLatin1(clave)).trimmed();
        // The number is only a test: what gets printed is the text as it was typed, followed by
        // its unit.
        if (numeroNutricional(texto)) {
            alNacer.append(texto + QString::fromLatin1(unidad));
        }
    }
    agregar("Al nacer", alNacer.join(QStringLiteral(" · ")));
    if (const auto cefalico = numeroDe(pediatria, "perimetroCefalico")) {
        agregar("Perímetro cefálico", coma(*cefalico, 1) + QStringLiteral(" cm"));
    }
    agregar("Talla medida", opcion(posiciones(), "posicion"));
    if (resultado) {
        for (const auto& medicion : resultado->mediciones) {
            agregar(etiquetaDe(nombresDeIndicador(), medicion.indicador).value_or(QString()),
                    textoDeMedicion(medicion));
        }
    }
    agregar("Alimentación", opcion(alimentaciones(), "alimentacion"));
    agregar("Test de Denver II", opcion(resultadosDenver(), "denver"));
    agregar("Vacunas", opcion(estadosDeVacunas(), "vacunas"));

    QStringList suplementos;
    siDice(suplementos, "vitaminaA", QStringLiteral("vitamina A (megadosis)"));
    siDice(suplementos, "micronutrientes", QStringLiteral("micronutrientes en polvo"));
    siDice(suplementos, "hierro", QStringLiteral("hierro"));
    agregar("Suplementos", suplementos.join(QStringLiteral(" · ")));

    QStringList tamizaje;
    if (const QString metabolico = opcion(estadosDeTamizaje(), "tamizajeMetabolico");
        !metabolico.isEmpty()) {
        tamizaje.append(QStringLiteral("metabólico ") + metabolico.toLower());
    }
    if (const QString auditivo = opcion(estadosDeTamizaje(), "tamizajeAuditivo");
        !auditivo.isEmpty()) {
        tamizaje.append(QStringLiteral("auditivo ") + auditivo.toLower());
    }
    agregar("Tamizaje neonatal", tamizaje.join(QStringLiteral(" · ")));
    return lineas;
}

// `meses` and `dias` must describe the same age, since the limits use both. Apart from head
// circumference, any answer that is not blank silences its reminder, a "no" included.
QStringList loQueTocaPorEdad(const MapaDeTextos& pediatria, int dias, int meses) {
    QStringList avisos;
    // Shown only during these exact months of age; at 9 months the reminder is gone even if the
    // test was never recorded.
    if ((meses == 8 || meses == 18 || meses == 30) && vacio(pediatria, "denver")) {
        avisos.append(QStringLiteral("A los ") + QString::number(meses) +
                      QStringLiteral(" meses el MSP pide el Test de Denver II a todos los niños."));
    }
    if (meses >= 6 && meses <= 59 && vacio(pediatria, "vitaminaA")) {
        avisos.append(QStringLiteral("De 6 a 59 meses: megadosis de vitamina A cada 6 meses."));
    }
    if (meses >= 6 && meses <= 23 && vacio(pediatria, "micronutrientes")) {
        avisos.append(QStringLiteral(
            "De 6 a 23 meses: micronutrientes en polvo (90 sobres, uno pasando un día)."));
    }
    const bool prematuro = numeroDe(pediatria, "semanasAlNacer").value_or(40) < 37 ||
                           numeroDe(pediatria, "pesoAlNacer").value_or(9999) < 2500;
    if (prematuro && dias >= 28 && meses < 6 && vacio(pediatria, "hierro")) {
        avisos.append(
            QStringLiteral("Prematuro o de bajo peso al nacer: hierro en gotas desde los "
                           "28 días hasta los 6 meses."));
    }
    // Asks for a readable number, not just any text, so an entry that cannot be read keeps the
    // reminder.
    if (meses <= 23 && !numeroDe(pediatria, "perimetroCefalico")) {
        avisos.append(QStringLiteral("Antes de los 2 años se mide el perímetro cefálico."));
    }
    return avisos;
}
