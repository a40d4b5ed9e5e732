/*
 * Sorts free-text speciality names into the keys of a fixed table. A text is first reduced to
 * plain lower-case words, then compared with the whole names and synonyms of the entire table, and
 * only after that with word beginnings. The table is built on first use and not changed
 * afterwards, which is why pointers to its rows can be handed out. The section checks go through
 * the same classifier and compare the resulting key with literals, so renaming a key in the table
 * means changing it there too.
 */
#include "core/especialidades/catalogo_especialidades.h"

#include <algorithm>

namespace {

// Expects a lower-case letter: a capital such as 'Á' is not listed and would come back as it is.
// The result always holds exactly one character, which normalizarEspecialidad relies on when it
// looks at position 0.
QString plegar(QChar c) {
    switch (c.unicode()) {
        case u'á':
        case u'à':
        case u'ä':
            return QStringLiteral("a");
        case u'é':
        case u'è':
        case u'ë':
            return QStringLiteral("e");
        case u'í':
        case u'ì':
        case u'ï':
            return QStringLiteral("i");
        case u'ó':
        case u'ò':
        case u'ö':
            return QStringLiteral("o");
        case u'ú':
        case u'ù':
        case u'ü':
            return QStringLiteral("u");
        case u'ñ':
            return QStringLiteral("n");
        default:
            return QString(c);
    }
}

// Plain ASCII ranges instead of QChar::isLetter, so a letter that plegar does not fold, such as
// 'ç', counts as a separator.
bool esDeLaForma(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ';
}

// A row given neither synonyms nor prefixes can be matched only by its display name.
EspecialidadDelCatalogo fila(const char16_t* clave, const char16_t* nombre, bool basica,
                             QStringList sinonimos = {}, QStringList prefijos = {}) {
    return {QString::fromUtf16(clave), QString::fromUtf16(nombre), basica, std::move(sinonimos),
            std::move(prefijos)};
}

// Synonyms and prefixes have to be written without accents or capitals: the classifier compares
// them as they stand with normalised text, so "estomatología" here would never match. Row order is
// part of the behaviour, because the first row with a fitting prefix wins: "psicologa pediatrica"
// fits both psicologia and pediatria and gets psicologia, which comes earlier.
std::vector<EspecialidadDelCatalogo> construir() {
    using L = QStringList;
    const auto s = [](const char16_t* t) {
        return QString::fromUtf16(t);
    };
    return {
        fila(u"medicina_general", u"Medicina general", true,
             L{s(u"medico general"), s(u"medica general"), s(u"consulta general"), s(u"medicina")}),
        fila(u"odontologia", u"Odontología", true,
             L{s(u"dentista"), s(u"estomatologia"), s(u"odontologia general")}, L{s(u"odonto")}),
        fila(u"nutricion", u"Nutrición", true,
             L{s(u"nutricionista"), s(u"dietetica"), s(u"nutricion y dietetica"), s(u"dietista")},
             L{s(u"nutri")}),
        fila(u"psicologia", u"Psicología", true, {}, L{s(u"psicolog"), s(u"psicoterap")}),
        fila(u"pediatria", u"Pediatría", true, {}, L{s(u"pediatr")}),
        fila(u"ginecologia", u"Ginecología", true,
             L{s(u"gineco obstetricia"), s(u"ginecoobstetricia"), s(u"ginecologia y obstetricia")},
             L{s(u"ginecolog"), s(u"gineco")}),
        fila(u"fisioterapia", u"Fisioterapia", true,
             L{s(u"terapia fisica"), s(u"rehabilitacion"), s(u"rehabilitacion fisica")},
             L{s(u"fisioter")}),
        fila(u"dermatologia", u"Dermatología", true, {}, L{s(u"dermatolog")}),
        fila(u"alergologia", u"Alergología", false, {}, L{s(u"alergolog")}),
        fila(u"anestesiologia", u"Anestesiología", false, {}, L{s(u"anestesiolog")}),
        fila(u"cardiologia", u"Cardiología", false, {}, L{s(u"cardiolog")}),
        fila(u"cirugia_general", u"Cirugía general", false,
             L{s(u"cirugia"), s(u"cirujano"), s(u"cirujana")}),
        fila(u"cirugia_plastica", u"Cirugía plástica", false, L{s(u"cirugia estetica")}),
        fila(u"endocrinologia", u"Endocrinología", false, {}, L{s(u"endocrinolog")}),
        fila(u"enfermeria", u"Enfermería", false, L{s(u"enfermera"), s(u"enfermero")}),
        fila(u"fonoaudiologia", u"Fonoaudiología", false,
             L{s(u"terapia de lenguaje"), s(u"logopedia")}, L{s(u"fonoaudiolog")}),
        fila(u"gastroenterologia", u"Gastroenterología", false, {}, L{s(u"gastroenterolog")}),
        fila(u"geriatria", u"Geriatría", false, {}, L{s(u"geriatr")}),
        fila(u"hematologia", u"Hematología", false, {}, L{s(u"hematolog")}),
        fila(u"medicina_estetica", u"Medicina estética", false, L{s(u"estetica")}),
        fila(u"medicina_familiar", u"Medicina familiar", false,
             L{s(u"medico familiar"), s(u"medica familiar")}),
        fila(u"medicina_interna", u"Medicina interna", false, L{s(u"internista")}),
        fila(u"nefrologia", u"Nefrología", false, {}, L{s(u"nefrolog")}),
        fila(u"neumologia", u"Neumología", false, {}, L{s(u"neumolog")}),
        fila(u"neurologia", u"Neurología", false, {}, L{s(u"neurolog")}),
        fila(u"obstetricia", u"Obstetricia", false, L{s(u"obstetriz"), s(u"obstetra")}),
        fila(u"oftalmologia", u"Oftalmología", false, {}, L{s(u"oftalmolog")}),
        fila(u"oncologia", u"Oncología", false, {}, L{s(u"oncolog")}),
        fila(u"optometria", u"Optometría", false, {}, L{s(u"optometr")}),
        fila(u"otorrinolaringologia", u"Otorrinolaringología", false, {}, L{s(u"otorrino")}),
        fila(u"podologia", u"Podología", false, {}, L{s(u"podolog")}),
        fila(u"psiquiatria", u"Psiquiatría", false, {}, L{s(u"psiquiatr")}),
        fila(u"reumatologia", u"Reumatología", false, {}, L{s(u"reumatolog")}),
        fila(u"terapia_ocupacional", u"Terapia ocupacional", false),
        fila(u"traumatologia", u"Traumatología", false,
             L{s(u"ortopedia"), s(u"traumatologia y ortopedia")}, L{s(u"traumatolog")}),
        fila(u"urologia", u"Urología", false, {}, L{s(u"urolog")}),
    };
}

// Elements without text, or with text that no row recognises, are passed over; an empty list gives
// false. The keys are compared as Latin-1, which suits the ASCII keys of the table.
bool algunaEs(const std::vector<std::optional<QString>>& especialidades,
              std::initializer_list<const char*> claves) {
    return std::any_of(
        especialidades.begin(), especialidades.end(), [&](const std::optional<QString>& texto) {
            const std::optional<QString> tipo = tipoDeEspecialidad(texto);
            return tipo && std::any_of(claves.begin(), claves.end(),
                                       [&](const char* c) { return *tipo == QLatin1String(c); });
        });
}

}  // namespace

const std::vector<EspecialidadDelCatalogo>& catalogoDeEspecialidades() {
    // Initialised once, even with several threads calling, and const from then on, so the
    // addresses of the rows hold until the program ends.
    static const std::vector<EspecialidadDelCatalogo> catalogo = construir();
    return catalogo;
}

QString normalizarEspecialidad(const QString& texto) {
    const QString minusculas = texto.toLower();
    QString plano;
    plano.reserve(minusculas.size());
    for (const QChar c : minusculas) {
        const QString letra = plegar(c);
        // Each input character adds exactly one character, so punctuation separates words instead
        // of gluing them: "Gineco-Obstetricia" becomes "gineco obstetricia", which is a listed
        // synonym.
        plano += esDeLaForma(letra.at(0)) ? letra : QStringLiteral(" ");
    }
    return plano.simplified();
}

std::optional<QString> tipoDeEspecialidad(const std::optional<QString>& texto) {
    // Missing text is handled as empty text, and so is text made only of punctuation, since
    // normalising leaves nothing of it.
    const QString t = normalizarEspecialidad(texto.value_or(QString()));
    if (t.isEmpty()) {
        return std::nullopt;
    }
    const std::vector<EspecialidadDelCatalogo>& catalogo = catalogoDeEspecialidades();
    for (const EspecialidadDelCatalogo& e : catalogo) {
        // The display name carries accents and capitals and must be normalised before comparing;
        // the synonyms are already in that form. The match is on the whole text, not on a part of
        // it.
        if (normalizarEspecialidad(e.nombre) == t || e.sinonimos.contains(t)) {
            return e.clave;
        }
    }
    const QStringList palabras = t.split(u' ');
    // Rows are the outer loop, so the table's order decides and not the order of the words:
    // "neurologia pediatrica" gives pediatria, because that row comes before neurologia.
    for (const EspecialidadDelCatalogo& e : catalogo) {
        for (const QString& prefijo : e.prefijos) {
            for (const QString& palabra : palabras) {
                if (palabra.startsWith(prefijo)) {
                    return e.clave;
                }
            }
        }
    }
    return std::nullopt;
}

bool esDePediatria(const std::vector<std::optional<QString>>& especialidades) {
    return algunaEs(especialidades, {"pediatria"});
}

bool esDePsicologia(const std::vector<std::optional<QString>>& especialidades) {
    // Two keys count here, so a psychiatrist opens the same section as a psychologist.
    return algunaEs(especialidades, {"psicologia", "psiquiatria"});
}

bool esDeNutricion(const std::vector<std::optional<QString>>& especialidades) {
    return algunaEs(especialidades, {"nutricion"});
}

std::vector<const EspecialidadDelCatalogo*> especialidadesBasicas() {
    std::vector<const EspecialidadDelCatalogo*> basicas;
    // The loop variable must stay a reference: the address of a copy would dangle as soon as the
    // iteration ended.
    for (const EspecialidadDelCatalogo& e : catalogoDeEspecialidades()) {
        if (e.basica) {
            basicas.push_back(&e);
        }
    }
    return basicas;
}
