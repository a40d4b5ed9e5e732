/*
 * Builds and checks a prescription from loosely typed JSON: the patient file, the prescriber's
 * profile and the stored draft. datosDelDia gathers patient, allergies, prescriber and
 * establishment for a given day; vistaDeReceta takes each block from the printed copy, or from
 * that day's data when the copy lacks it, and lays the prescription's own fields around them.
 * faltaParaEmitir lists what blocks issuing, and vistaDeReceta attaches that list to drafts.
 * medicamentosParaEmitir completes the medicines for issuing and relies on that check having
 * passed. Names of substances and specialties are compared in lower case and without accents.
 */
#include "core/offline/reglas_receta.h"

#include "core/offline/reglas_consulta.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "core/utils/numeros_en_letras.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString deUtf8(std::string_view texto) {
    return QString::fromUtf8(texto.data(), qsizetype(texto.size()));
}

// Being noreturn, it lets the typed readers below go on to use the value right after the check,
// with no return of their own.
[[noreturn]] void errorDeTipo(std::string_view clave, const char* tipo) {
    throw std::invalid_argument("«" + std::string(clave) + "» no es " + tipo);
}

bool coincide(const QRegularExpression& patron, const QString& texto) {
    return patron.match(texto).hasMatch();
}

// Entries must be spelled as palabrasDe produces words: lower case, no accents, one word each. An
// entry with a blank or an accent could not match.
const QSet<QString>& antimicrobianos() {
    static const QSet<QString> palabras = {
        u"amoxicilina"_s,    u"ampicilina"_s,      u"azitromicina"_s,  u"bencilpenicilina"_s,
        u"penicilina"_s,     u"cefalexina"_s,      u"cefadroxilo"_s,   u"cefazolina"_s,
        u"cefuroxima"_s,     u"cefixima"_s,        u"cefaclor"_s,      u"ceftriaxona"_s,
        u"cefotaxima"_s,     u"ceftazidima"_s,     u"cefepima"_s,      u"ciprofloxacino"_s,
        u"levofloxacino"_s,  u"moxifloxacino"_s,   u"norfloxacino"_s,  u"ofloxacino"_s,
        u"claritromicina"_s, u"eritromicina"_s,    u"clindamicina"_s,  u"doxiciclina"_s,
        u"tetraciclina"_s,   u"minociclina"_s,     u"metronidazol"_s,  u"tinidazol"_s,
        u"secnidazol"_s,     u"nitrofurantoina"_s, u"fosfomicina"_s,   u"sulfametoxazol"_s,
        u"trimetoprima"_s,   u"trimetoprim"_s,     u"gentamicina"_s,   u"amikacina"_s,
        u"vancomicina"_s,    u"linezolid"_s,       u"dicloxacilina"_s, u"oxacilina"_s,
        u"imipenem"_s,       u"meropenem"_s,       u"ertapenem"_s,     u"rifampicina"_s,
        u"isoniazida"_s,     u"cloranfenicol"_s,   u"piperacilina"_s};
    return palabras;
}

// Psychotropic and narcotic substances: they go on the special prescription pad.
const QSet<QString>& controlados() {
    // A hit here makes revisarMedicamento refuse the medicine outright. The entries follow the
    // same spelling rule as the antimicrobials.
    static const QSet<QString> palabras = {
        u"alprazolam"_s,       u"bromazepam"_s,      u"clobazam"_s,     u"clonazepam"_s,
        u"clorazepato"_s,      u"clordiazepoxido"_s, u"diazepam"_s,     u"flunitrazepam"_s,
        u"lorazepam"_s,        u"midazolam"_s,       u"nitrazepam"_s,   u"triazolam"_s,
        u"zolpidem"_s,         u"zopiclona"_s,       u"fenobarbital"_s, u"metilfenidato"_s,
        u"lisdexanfetamina"_s, u"dexanfetamina"_s,   u"anfetamina"_s,   u"morfina"_s,
        u"fentanilo"_s,        u"metadona"_s,        u"oxicodona"_s,    u"hidromorfona"_s,
        u"petidina"_s,         u"meperidina"_s,      u"buprenorfina"_s, u"remifentanilo"_s,
        u"sufentanilo"_s,      u"alfentanilo"_s,     u"tapentadol"_s,   u"ketamina"_s};
    return palabras;
}

// Compares whole words, so "Amoxicilina 500 mg" matches through "amoxicilina", while a longer word
// that merely contains an entry does not.
bool tieneAlguna(const QString& texto, const QSet<QString>& palabras) {
    return palabrasDe(texto).intersects(palabras);
}

// Days since 1970-01-01 of a civil date; months and days out of range carry over, as a
// calendar would roll them.
qint64 diasDesdeCivil(qint64 anio, qint64 mes, qint64 dia) {
    const qint64 m0 = mes - 1;
    // Floor division of the month carry, since C++ division rounds towards zero. Month 14 gives m0
    // = 13, one year more and month 2; month 0 gives m0 = -1, one year less and month 12.
    anio += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    const qint64 m = ((m0 % 12) + 12) % 12 + 1;
    // The year is counted from March, which puts the leap day at its very end and keeps it out of
    // the month formula.
    anio -= m <= 2 ? 1 : 0;
    const qint64 era = (anio >= 0 ? anio : anio - 399) / 400;
    const qint64 anioDeEra = anio - era * 400;
    // The fraction gives the days before each month counted from March: April is month 1, and (153
    // + 2) / 5 = 31, the length of March.
    const qint64 diaDelAnio = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + dia - 1;
    const qint64 diaDeEra = anioDeEra * 365 + anioDeEra / 4 - anioDeEra / 100 + diaDelAnio;
    // 400 years have 146097 days; 719468 moves day zero from 1 March of year 0 to 1970-01-01, for
    // which this gives 0.
    return era * 146097 + diaDeEra - 719468;
}

// Only exactly 1 takes the singular, so a newborn seen on the day of birth reads "0 días".
QString plural(qint64 n, const char16_t* singular, const char16_t* plural) {
    return QString::number(n) + u' ' + QString::fromUtf16(n == 1 ? singular : plural);
}

struct Campo {
    std::string_view clave;
    const char16_t* etiqueta;
};

// The order here is the order in which the missing fields are named in the message. The labels
// carry their article because they follow "le falta". A new entry is tested as text unless
// revisarMedicamento treats its key apart, as it does for "cantidad".
constexpr Campo kCamposDelMedicamento[] = {
    {"dci", u"el nombre genérico (DCI)"},
    {"concentracion", u"la concentración"},
    {"forma", u"la forma farmacéutica"},
    {"via", u"la vía"},
    {"cantidad", u"la cantidad"},
    {"unidad", u"la unidad (tabletas, frascos…)"},
    {"dosis", u"la dosis"},
    {"frecuencia", u"la frecuencia"},
    {"duracion", u"la duración"},
};

// A key outside the three known ones comes back as it is, so it is still shown.
QString nombreDeSexo(const QString& clave) {
    if (clave == u"hombre") {
        return QStringLiteral("Hombre");
    }
    if (clave == u"mujer") {
        return QStringLiteral("Mujer");
    }
    if (clave == u"intersexual") {
        return QStringLiteral("Intersexual");
    }
    return clave;
}

// Written without accents because it is matched against the output of sinTildes; "Médico General"
// arrives as "medico general".
const QRegularExpression& medicinaGeneral() {
    static const QRegularExpression patron(QStringLiteral(R"(\b(medicina|medico) general\b)"));
    return patron;
}

// Picks the first candidate that adds something to the printed profession. For "odontologo" the
// printed name is "Odontología", so a candidate "odontologia" is skipped and "Ortodoncia" after it
// is returned. Without a known profession, only empty texts and general medicine are passed over.
std::optional<QString> especialidadMostrada(const QStringList& candidatas,
                                            const std::optional<QString>& profesion) {
    const QString impresa =
        sinTildes(profesion ? nombreDeProfesion(*profesion).value_or(QString()) : QString());
    for (const QString& candidata : candidatas) {
        const QString llana = sinTildes(candidata);
        if (!candidata.isEmpty() && llana != impresa && !coincide(medicinaGeneral(), llana)) {
            return candidata;
        }
    }
    return std::nullopt;
}

// The consultation's own site wins. Without one, the prescriber's site is used only when there is
// exactly one; with none or several the place is unknown and no address is given, rather than a
// guessed one.
std::optional<QString> direccionDeSede(const Json& consulta, const Json& prescriptor) {
    const Json sedes = mapasDe(miembro(prescriptor, "sedes"));
    const Json& propia = miembro(consulta, "sede");
    Json sede;
    if (propia.is_object()) {
        sede = propia;
    } else if (sedes.size() == 1) {
        sede = sedes.front();
    } else {
        return std::nullopt;
    }
    QStringList partes;
    // The site's name is printed only when there are several to tell apart, giving "Norte · Calle
    // 1" instead of "Calle 1".
    if (sedes.size() > 1) {
        partes << textoRecortado(miembro(sede, "nombre"));
    }
    partes << textoRecortado(miembro(sede, "direccion"));
    // Qt treats a null and an empty string as equal, so this drops blank parts too and no
    // separator is left hanging.
    partes.removeAll(QString());
    return noVacio(partes.join(QStringLiteral(" · ")));
}

Json alergiasActivas(const Json& ficha) {
    std::vector<Json> activas;
    for (const Json& alergia : mapasDe(miembro(ficha, "alergias"))) {
        // Only an explicit false hides an allergy; null or any other value keeps it on the list.
        if (miembro(alergia, "activa") != Json(false)) {
            activas.push_back(alergia);
        }
    }
    const auto esGrave = [](const Json& a) {
        return miembro(a, "gravedad") == Json("grave");
    };
    // Severe allergies go first and each group runs by creadaAt. The stamps are compared as text,
    // so the order is chronological only while they share one sortable format; equal stamps keep
    // their order in the file.
    std::stable_sort(activas.begin(), activas.end(), [&esGrave](const Json& a, const Json& b) {
        if (esGrave(a) != esGrave(b)) {
            return esGrave(a);
        }
        return textoDeValor(miembro(a, "creadaAt")) < textoDeValor(miembro(b, "creadaAt"));
    });
    Json lista = Json::array();
    for (const Json& alergia : activas) {
        QString texto = textoRecortado(miembro(alergia, "sustancia"));
        if (esGrave(alergia)) {
            texto += QStringLiteral(" (grave)");
        }
        lista.push_back(aJson(texto));
    }
    return lista;
}

// An id that is not in the file gives JSON null, which datosDelDia keeps reading through miembro.
// The address then comes from the prescriber's sites.
Json consultaDeLaFicha(const Json& ficha, const QString& consultaId) {
    for (const Json& consulta : mapasDe(miembro(ficha, "consultas"))) {
        if (miembro(consulta, "id") == aJson(consultaId)) {
            return consulta;
        }
    }
    return nullptr;
}

// Gives one message per medicine, or nothing when it is complete. A controlled substance is
// refused first and alone, since filling in its other fields would not make it fit this
// prescription. With the second medicine lacking route and dose, the message begins "Al
// medicamento 2" and ends "le falta la vía, la dosis."
std::optional<QString> revisarMedicamento(const Json& medicamento, std::size_t i) {
    const QString dci = textoRecortado(miembro(medicamento, "dci"));
    if (tieneAlguna(dci, controlados())) {
        return u"«"_s + textoDeValor(miembro(medicamento, "dci")) +
               u"» es psicotrópico o estupefaciente: va en el recetario especial del ACESS, no "
               u"en esta receta."_s;
    }
    QStringList faltan;
    for (const Campo& campo : kCamposDelMedicamento) {
        const Json& valor = miembro(medicamento, campo.clave);
        // The quantity must be a JSON number of at least 1: 0, 0.5 and the text "10" all count as
        // missing.
        const bool falta = campo.clave == "cantidad"
                               ? !(valor.is_number() && valor.get<double>() >= 1)
                               : textoRecortado(valor).isEmpty();
        if (falta) {
            faltan << QString::fromUtf16(campo.etiqueta);
        }
    }
    if (faltan.isEmpty()) {
        return std::nullopt;
    }
    return u"Al medicamento "_s + QString::number(i + 1) +
           (dci.isEmpty() ? QString() : u" ("_s + dci + u')') + u" le falta "_s +
           faltan.join(u", "_s) + u'.';
}

}  // namespace

// Does not trim, so a text of blanks counts as present; the callers here pass text that is already
// trimmed.
std::optional<QString> noVacio(const QString& texto) {
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

QString textoRecortado(const Json& valor) {
    return textoDeValor(valor).trimmed();
}

// The result is an array whatever comes in, and elements that are not objects are dropped.
// Positions taken from it count only the objects: in [map, null, map] the second map has index 1,
// and the error keys built from these lists use that index.
Json mapasDe(const Json& valor) {
    Json mapas = Json::array();
    if (valor.is_array()) {
        for (const Json& elemento : valor) {
            if (elemento.is_object()) {
                mapas.push_back(elemento);
            }
        }
    }
    return mapas;
}

// Lower-cases first so that the table needs only small letters, then swaps one character for one.
// It works on single-character accented letters; an accent stored as a separate combining mark
// stays in the text.
QString sinTildes(const QString& texto) {
    static constexpr std::pair<std::u16string_view, char16_t> kTildes[] = {
        {u"áàäâã", u'a'}, {u"éèëê", u'e'}, {u"íìïî", u'i'}, {u"óòöôõ", u'o'},
        {u"úùüû", u'u'},  {u"ñ", u'n'},    {u"ç", u'c'}};
    QString llano = texto.toLower();
    for (QChar& c : llano) {
        for (const auto& [conTilde, sinTilde] : kTildes) {
            if (conTilde.find(c.unicode()) != std::u16string_view::npos) {
                c = sinTilde;
                break;
            }
        }
    }
    return llano;
}

// Accents must go before the split, or "ácido" would break at its first letter. Text that starts
// or ends with other characters leaves an empty piece ("500 mg" gives "" and "mg"), which is
// harmless because neither word set holds an empty entry.
QSet<QString> palabrasDe(const QString& texto) {
    static const QRegularExpression separador(QStringLiteral("[^a-z]+"));
    const QStringList piezas = sinTildes(texto).split(separador);
    return QSet<QString>(piezas.begin(), piezas.end());
}

// The whole text must match, in capitals and with the dot: "A09" and "J03.9" pass, while "j03.9"
// and "J039" do not.
bool tieneFormaCie10(const QString& codigo) {
    static const QRegularExpression forma(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Z][0-9]{2}(\.[0-9A-Z]{1,2})?)")));
    return coincide(forma, codigo);
}

// An empty list is reported under "diagnosticos" and a faulty entry under "diagnosticos.N",
// counted from 0. Each entry gives at most one message: the description is looked at only once the
// code has the right form.
FieldErrors faltaEnDiagnosticos(const Json& lista) {
    const Json diagnosticos = mapasDe(lista);
    FieldErrors falta;
    if (diagnosticos.empty()) {
        falta.insert(u"diagnosticos"_s, u"Falta al menos un diagnóstico con su código CIE-10."_s);
    }
    for (std::size_t i = 0; i < diagnosticos.size(); ++i) {
        const QString clave = u"diagnosticos."_s + QString::number(i);
        const QString codigo = textoRecortado(miembro(diagnosticos[i], "codigo"));
        if (!tieneFormaCie10(codigo)) {
            falta.insert(clave, u"El código «"_s + (codigo.isEmpty() ? u"(vacío)"_s : codigo) +
                                    u"» no tiene forma de CIE-10 (por ejemplo, J03.9)."_s);
        } else if (textoRecortado(miembro(diagnosticos[i], "descripcion")).isEmpty()) {
            falta.insert(clave, u"Falta la descripción del diagnóstico "_s + codigo + u'.');
        }
    }
    return falta;
}

Json faltaComoJson(const FieldErrors& falta) {
    Json mapa = Json::object();
    for (const auto& [clave, mensaje] : falta) {
        mapa[clave.toStdString()] = aJson(mensaje);
    }
    return mapa;
}

// Stricter than textoRecortado: null reads as empty text, but a value of another type throws
// std::invalid_argument instead of being turned into text.
QString campoDeTexto(const Json& mapa, std::string_view clave) {
    const Json& valor = miembro(mapa, clave);
    if (valor.is_null()) {
        return {};
    }
    if (!valor.is_string()) {
        errorDeTipo(clave, "un texto");
    }
    return deUtf8(valor.get_ref<const std::string&>()).trimmed();
}

// Null gives no value, whereas a stored 0 comes back as 0; telling the two apart is left to the
// caller, and faltaParaEmitir treats both as missing.
std::optional<qint64> campoEntero(const Json& mapa, std::string_view clave) {
    const Json& valor = miembro(mapa, clave);
    if (valor.is_null()) {
        return std::nullopt;
    }
    if (!valor.is_number()) {
        errorDeTipo(clave, "un número");
    }
    return truncar(valor.get<double>());
}

// The clock is shifted by a fixed five hours behind UTC, whatever the device's time zone. At 03:00
// UTC on 10 May it is still 9 May here, so the date must be taken after the shift.
QString hoyEnEcuador(const QDateTime& ahora) {
    return claveDeDia(ahora.toUTC().addSecs(-5 * 3600).date());
}

// Negative days go back. Both checks are needed: the pattern fixes the digit counts and isValid
// turns down dates such as 2023-02-30. Two days after 2024-02-28 is 1 March, leap day included.
QString sumarDias(const QString& fecha, qint64 dias) {
    static const QRegularExpression forma(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\d{4}-\d{2}-\d{2})")));
    const QDate dia = QDate::fromString(fecha, u"yyyy-MM-dd");
    if (!coincide(forma, fecha) || !dia.isValid()) {
        throw std::invalid_argument("fecha no válida: " + fecha.toStdString());
    }
    return claveDeDia(dia.addDays(dias));
}

// Gives the age in the unit that suits it: days below one month, months below one year, years and
// months below five years, then years alone. There is no age when either date is malformed, the
// birth is later than the day, or the result passes 150 years.
std::optional<QString> edadParaReceta(const QString& nacimiento, const QString& dia) {
    static const QRegularExpression forma(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d{4})-(\d{2})-(\d{2}))")));
    const auto n = forma.match(nacimiento);
    const auto d = forma.match(dia);
    if (!n.hasMatch() || !d.hasMatch()) {
        return std::nullopt;
    }
    const auto parte = [](const QRegularExpressionMatch& m, int i) {
        return m.captured(i).toLongLong();
    };
    // The pattern checks only digits, not the calendar, so a date such as 2024-02-31 is not
    // refused but counted as 2 March.
    const qint64 dias = diasDesdeCivil(parte(d, 1), parte(d, 2), parte(d, 3)) -
                        diasDesdeCivil(parte(n, 1), parte(n, 2), parte(n, 3));
    if (dias < 0) {
        return std::nullopt;
    }
    // A month counts only once its day is reached. From 2020-03-31 to 2024-05-30 this is 48 + 2 -
    // 1 = 49 months, which reads "4 años 1 mes".
    const qint64 meses = (parte(d, 1) - parte(n, 1)) * 12 + (parte(d, 2) - parte(n, 2)) -
                         (parte(d, 3) < parte(n, 3) ? 1 : 0);
    if (meses > 1800) {
        return std::nullopt;
    }
    if (meses < 1) {
        return plural(dias, u"día", u"días");
    }
    if (meses < 12) {
        return plural(meses, u"mes", u"meses");
    }
    const qint64 anios = meses / 12;
    QString edad = plural(anios, u"año", u"años");
    if (anios < 5 && meses % 12 > 0) {
        edad += u' ' + plural(meses % 12, u"mes", u"meses");
    }
    return edad;
}

// Surnames first, in capitals. Without a first name or a first surname there is no official name,
// and datosDelDia falls back on the plain "nombre". Blank second names are removed before joining
// so that no double space appears.
std::optional<QString> nombreOficial(const Json& identificacion) {
    const auto parte = [&identificacion](std::string_view clave) {
        return textoRecortado(miembro(identificacion, clave));
    };
    if (parte("primerNombre").isEmpty() || parte("primerApellido").isEmpty()) {
        return std::nullopt;
    }
    QStringList partes = {parte("primerApellido"), parte("segundoApellido"), parte("primerNombre"),
                          parte("segundoNombre")};
    partes.removeAll(QString());
    return partes.join(u' ').toUpper();
}

// Infers the profession key from free-text specialties by looking for word roots. Order matters:
// dentistry is searched in the whole list before anything else, so one such entry decides the
// result even beside "Cardiología".
std::optional<QString> profesionDeEspecialidades(const QStringList& especialidades) {
    QStringList llanas;
    for (const QString& especialidad : especialidades) {
        const QString llana = sinTildes(especialidad).trimmed();
        if (!llana.isEmpty()) {
            llanas << llana;
        }
    }
    const auto alguna = [&llanas](QStringView raiz) {
        return std::any_of(llanas.begin(), llanas.end(),
                           [raiz](const QString& e) { return e.contains(raiz); });
    };
    if (alguna(u"odont")) {
        return u"odontologo"_s;
    }
    if (alguna(u"obstetri")) {
        return u"obstetriz"_s;
    }
    static constexpr const char16_t* kNoRecetan[] = {
        u"nutri",   u"psicolog", u"fisioter", u"terapi",  u"enfermer", u"optometr", u"fonoaud",
        u"estetic", u"masaj",    u"quiropr",  u"podolog", u"cosmet",   u"coach"};
    // Entries with these roots are left out of the decision. If nothing else remains, as with
    // "Nutrición" alone, there is no profession, and faltaParaEmitir will report it unless the
    // prescriber has set one.
    llanas.removeIf([](const QString& e) {
        return std::any_of(std::begin(kNoRecetan), std::end(kNoRecetan),
                           [&e](const char16_t* raiz) { return e.contains(QStringView(raiz)); });
    });
    if (llanas.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression general(
        QStringLiteral(R"(\b(medicina|medico) (general|familiar)\b)"));
    // One entry outside general or family medicine is enough for "medico_especialista". The bare
    // word "general" counts only when it is the whole text, so "Cirugía general" is a specialty.
    const bool todasGenerales = std::all_of(llanas.begin(), llanas.end(), [](const QString& e) {
        return e == u"general" || coincide(general, e);
    });
    return todasGenerales ? u"medico"_s : u"medico_especialista"_s;
}

// The keys are the ones profesionDeEspecialidades returns; a new key there needs its printed name
// here.
std::optional<QString> nombreDeProfesion(const QString& clave) {
    if (clave == u"medico") {
        return u"Medicina general"_s;
    }
    if (clave == u"medico_especialista") {
        return u"Medicina especializada"_s;
    }
    if (clave == u"odontologo") {
        return u"Odontología"_s;
    }
    if (clave == u"obstetriz") {
        return u"Obstetricia"_s;
    }
    return std::nullopt;
}

// Builds the blocks that vistaDeReceta falls back on when there is no printed copy. Absent data is
// filled with defaults or left empty rather than refused; finding what is missing is the job of
// the checks.
Json datosDelDia(const EntradaDelDia& entrada) {
    const Json& ficha = entrada.ficha;
    const Json& prescriptor = entrada.prescriptor;
    const Json& guardado = miembro(ficha, "paciente");
    const Json paciente = guardado.is_object() ? guardado : Json::object();
    const Json consulta = consultaDeLaFicha(ficha, entrada.consultaId);

    QStringList especialidades;
    for (const Json& especialidad : lista(prescriptor, "especialidades")) {
        const QString texto = textoRecortado(especialidad);
        if (!texto.isEmpty()) {
            especialidades << texto;
        }
    }
    const QString profesionPropia = textoRecortado(miembro(prescriptor, "profesion"));
    // The profession set by the prescriber wins; the specialties are consulted only when it is
    // blank.
    const std::optional<QString> profesion = profesionPropia.isEmpty()
                                                 ? profesionDeEspecialidades(especialidades)
                                                 : std::optional<QString>(profesionPropia);
    // The consultation's specialty is the first candidate, ahead of those in the prescriber's
    // profile.
    const std::optional<QString> especialidad = especialidadMostrada(
        QStringList{textoRecortado(miembro(consulta, "especialidad"))} + especialidades, profesion);

    const auto delPaciente = [&paciente](std::string_view clave) {
        return textoRecortado(miembro(paciente, clave));
    };
    const QString nacimiento = delPaciente("fechaNacimiento");
    const QString sexo = delPaciente("sexo");
    const QString alergiasEstado = delPaciente("alergiasEstado");

    Json datosDelPaciente = Json::object();
    datosDelPaciente["nombre"] =
        aJson(nombreOficial(paciente).value_or(delPaciente("nombre").toUpper()));
    datosDelPaciente["tipoDocumento"] =
        aJson(delPaciente("tipoDocumento").isEmpty() ? u"cedula"_s : delPaciente("tipoDocumento"));
    datosDelPaciente["documento"] = aJson(delPaciente("cedula"));
    // The age is reckoned on the day of the entry, not on the current date, and stays empty when
    // the birth date is missing or unusable.
    datosDelPaciente["edad"] =
        aJson(nacimiento.isEmpty() ? QString()
                                   : edadParaReceta(nacimiento, entrada.dia).value_or(QString()));
    datosDelPaciente["sexo"] = sexo.isEmpty() ? Json(nullptr) : aJson(nombreDeSexo(sexo));
    datosDelPaciente["pesoKg"] = entrada.pesoKg;

    Json alergias = Json::object();
    // An empty list alone would not tell "no allergies" from "not asked", so the state always goes
    // with it.
    alergias["estado"] = aJson(alergiasEstado.isEmpty() ? u"desconocido"_s : alergiasEstado);
    alergias["lista"] = alergiasActivas(ficha);

    Json datosDelPrescriptor = Json::object();
    datosDelPrescriptor["nombre"] = aJson(textoRecortado(miembro(prescriptor, "nombre")));
    // This is the key, not the printed name; vistaDeReceta translates it and also checks it for
    // drafts.
    datosDelPrescriptor["profesion"] = aJson(profesion);
    datosDelPrescriptor["registro"] =
        aJson(noVacio(textoRecortado(miembro(prescriptor, "registroAcess"))));
    datosDelPrescriptor["contacto"] =
        aJson(noVacio(textoRecortado(miembro(prescriptor, "contactoReceta"))));
    datosDelPrescriptor["especialidad"] = aJson(especialidad);

    // The place is named by the prescriber's office, then by the business, and last by the plain
    // word "Consultorio".
    QString nombreDelLugar = textoRecortado(miembro(prescriptor, "consultorio"));
    if (nombreDelLugar.isEmpty()) {
        nombreDelLugar = entrada.negocio.trimmed();
    }
    Json establecimiento = Json::object();
    establecimiento["nombre"] = aJson(nombreDelLugar.isEmpty() ? u"Consultorio"_s : nombreDelLugar);
    establecimiento["direccion"] = aJson(direccionDeSede(consulta, prescriptor));

    Json dia = Json::object();
    // The raw patient map travels beside the formatted one because faltaEnElPaciente needs the
    // separate fields, which "paciente" no longer has.
    dia["identificacion"] = paciente;
    dia["paciente"] = std::move(datosDelPaciente);
    dia["alergias"] = std::move(alergias);
    // Only an explicit false takes the permission away.
    dia["puedeRecetar"] = miembro(prescriptor, "puedeRecetar") != Json(false);
    dia["prescriptor"] = std::move(datosDelPrescriptor);
    dia["establecimiento"] = std::move(establecimiento);
    return dia;
}

bool esAntimicrobiano(const QString& texto) {
    return tieneAlguna(texto, antimicrobianos());
}

// A stored true flag or a known name is enough. A flag of false does not cancel a match by name.
bool llevaAntimicrobiano(const Json& medicamentos) {
    const Json mapas = mapasDe(medicamentos);
    return std::any_of(mapas.begin(), mapas.end(), [](const Json& m) {
        return miembro(m, "antimicrobiano") == Json(true) ||
               esAntimicrobiano(textoRecortado(miembro(m, "dci")));
    });
}

// Collects every gap instead of stopping at the first, so they can be shown together. An empty
// result means that nothing checked here blocks issuing; the patient's identification is checked
// apart, by faltaEnElPaciente.
FieldErrors faltaParaEmitir(const DatosParaEmitir& datos) {
    FieldErrors falta;
    if (!datos.profesion || datos.profesion->trimmed().isEmpty()) {
        falta.insert(u"profesion"_s, u"Falta tu profesión (en «Mis datos para recetas»)."_s);
    }
    if (datos.registroAcess.trimmed().isEmpty()) {
        falta.insert(u"registroAcess"_s,
                     u"Falta tu número de registro del ACESS (en «Mis datos para recetas»)."_s);
    }
    if (datos.ciudad.trimmed().isEmpty()) {
        falta.insert(u"ciudad"_s, u"Falta la ciudad donde se emite."_s);
    }
    for (const auto& [campo, mensaje] : faltaEnDiagnosticos(datos.diagnosticos)) {
        falta.insert(campo, mensaje);
    }

    const Json medicamentos = mapasDe(datos.medicamentos);
    if (medicamentos.empty()) {
        falta.insert(u"medicamentos"_s, u"Falta al menos un medicamento."_s);
    }
    for (std::size_t i = 0; i < medicamentos.size(); ++i) {
        // The key counts from 0 while the message counts from 1: "medicamentos.0" goes with "Al
        // medicamento 1".
        if (auto mensaje = revisarMedicamento(medicamentos[i], i)) {
            falta.insert(u"medicamentos."_s + QString::number(i), *mensaje);
        }
    }
    // The validity is demanded only when no medicine is an antimicrobial, and 0 days counts as not
    // given. An empty list of medicines therefore asks for it too.
    if (!llevaAntimicrobiano(medicamentos) && datos.vigenciaDias.value_or(0) == 0) {
        falta.insert(u"vigenciaDias"_s, u"Falta la vigencia: cuántos días vale la receta."_s);
    }
    if (datos.signosAlarma.trimmed().isEmpty()) {
        falta.insert(u"signosAlarma"_s,
                     u"Faltan los signos de alarma: cuándo volver o ir a emergencias."_s);
    }
    return falta;
}

// Works on the list as it is, without mapasDe: an element that is not a map, or a quantity that is
// not a number, throws instead of being skipped, so no medicine is lost silently on issuing.
Json medicamentosParaEmitir(const Json& medicamentos) {
    Json emitidos = Json::array();
    for (const Json& medicamento : medicamentos) {
        if (!medicamento.is_object()) {
            errorDeTipo("medicamentos", "una lista de mapas");
        }
        const Json& cantidad = miembro(medicamento, "cantidad");
        if (!cantidad.is_number()) {
            errorDeTipo("cantidad", "un número");
        }
        Json emitido = medicamento;
        // The flag is worked out again and stored, so the issued medicine carries the answer
        // whether it came from the draft or from the name.
        emitido["antimicrobiano"] = miembro(medicamento, "antimicrobiano") == Json(true) ||
                                    esAntimicrobiano(textoRecortado(miembro(medicamento, "dci")));
        // Written without looking at the name. It holds only for lists that passed
        // faltaParaEmitir, which refuses controlled substances.
        emitido["controlado"] = false;
        emitido["cantidadLetras"] = aJson(numeroEnLetras(truncar(cantidad.get<double>())));
        emitidos.push_back(std::move(emitido));
    }
    return emitidos;
}

// Assembles one map with the same keys for drafts and issued prescriptions. It throws
// std::invalid_argument when the prescriber is not a map or, for a draft with the day's data, when
// a typed field has the wrong type.
Json vistaDeReceta(const EntradaDeReceta& entrada) {
    const Json& datos = entrada.datos;
    const auto deImpreso = [&entrada](std::string_view clave) {
        return entrada.impreso ? miembro(*entrada.impreso, clave) : Json(nullptr);
    };
    const auto conRespaldo = [&](std::string_view clave) {
        Json impreso = deImpreso(clave);
        // The printed copy has priority, so later changes to the patient file do not alter what
        // was printed; the day's data only fills a block that is null there.
        if (impreso.is_null() && entrada.dia) {
            impreso = miembro(*entrada.dia, clave);
        }
        return impreso;
    };

    Json fuente = deImpreso("prescriptor");
    if (fuente.is_null() && entrada.dia) {
        fuente = miembro(*entrada.dia, "prescriptor");
    }
    if (!fuente.is_null() && !fuente.is_object()) {
        errorDeTipo("prescriptor", "un mapa");
    }
    const QString clave = textoRecortado(miembro(fuente, "profesion"));

    Json prescriptor;
    // With a printed copy the prescriber is taken as it stands and its key is set to null.
    // Otherwise the day's data holds the key, which is turned into the printed name and kept in
    // "profesionClave".
    if (!fuente.is_null() && entrada.impreso) {
        prescriptor = fuente;
        prescriptor["profesionClave"] = nullptr;
    } else if (!fuente.is_null()) {
        prescriptor = Json::object();
        prescriptor["nombre"] = miembro(fuente, "nombre");
        prescriptor["profesion"] = aJson(nombreDeProfesion(clave));
        prescriptor["profesionClave"] = miembro(fuente, "profesion");
        prescriptor["especialidad"] = miembro(fuente, "especialidad");
        prescriptor["registro"] = miembro(fuente, "registro");
        prescriptor["contacto"] = miembro(fuente, "contacto");
    }

    FieldErrors falta;
    // Only a draft with the day's data is checked; in any other case "falta" goes out as an empty
    // map.
    if (entrada.estado == u"borrador" && entrada.dia) {
        falta = faltaEnElPaciente(objeto(*entrada.dia, "identificacion"));
        const FieldErrors norma = faltaParaEmitir({
            .ciudad = campoDeTexto(datos, "ciudad"),
            .diagnosticos = mapasDe(miembro(datos, "diagnosticos")),
            .medicamentos = mapasDe(miembro(datos, "medicamentos")),
            .profesion = noVacio(clave),
            .registroAcess = textoRecortado(miembro(fuente, "registro")),
            .signosAlarma = campoDeTexto(datos, "signosAlarma"),
            .vigenciaDias = campoEntero(datos, "vigenciaDias"),
        });
        // The patient's gaps are entered first and those of the prescription itself after them.
        for (const auto& [campo, mensaje] : norma) {
            falta.insert(campo, mensaje);
        }
    }

    // Null becomes an empty array so that a reader can loop over it; any other value passes
    // unchanged.
    const auto listaOVacia = [&datos](std::string_view clave) {
        const Json& valor = miembro(datos, clave);
        return valor.is_null() ? Json::array() : valor;
    };

    Json vista = Json::object();
    vista["id"] = aJson(entrada.id);
    vista["pacienteId"] = aJson(entrada.pacienteId);
    vista["consultaId"] = aJson(entrada.consultaId);
    vista["estado"] = aJson(entrada.estado);
    vista["revision"] = entrada.revision;
    vista["esMia"] = true;
    vista["numero"] = aJson(entrada.numero);
    vista["emitidaAt"] = aJson(entrada.emitidaAt);
    vista["emitidaAnotadaAt"] = nullptr;
    vista["ciudad"] = miembro(datos, "ciudad");
    vista["pesoKg"] = miembro(datos, "pesoKg");
    vista["diagnosticos"] = listaOVacia("diagnosticos");
    vista["medicamentos"] = listaOVacia("medicamentos");
    vista["indicaciones"] = miembro(datos, "indicaciones");
    vista["signosAlarma"] = miembro(datos, "signosAlarma");
    vista["vigenciaDias"] = miembro(datos, "vigenciaDias");
    // Comes from the printed copy alone, with no fallback, so it is null until there is one.
    vista["validaHasta"] = deImpreso("validaHasta");
    vista["paciente"] = conRespaldo("paciente");
    vista["alergias"] = conRespaldo("alergias");
    vista["prescriptor"] = std::move(prescriptor);
    vista["establecimiento"] = conRespaldo("establecimiento");
    // Nothing in the entry feeds the signature or the annulment here, so both go out as null and
    // the keys stay present.
    vista["firma"] = nullptr;
    vista["anulada"] = nullptr;
    vista["falta"] = faltaComoJson(falta);
    vista["sinSubir"] = true;
    return vista;
}
