/*
 * Turns text pasted from a spreadsheet into rows ready to import, and writes entries back out as
 * such text. FaqImportParser::parse picks one separator for the whole text, splits each line into
 * question, answer, keywords and category, and stores with each row the reason it cannot be
 * imported, if there is one. A faulty row does not stop the others: the preview keeps all of them
 * and its methods sort them by that error.
 */
#include "domain/entities/faq_import.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace {

struct Separador {
    QChar caracter;
    const char* nombre;
};

// The order matters: separadorDe settles ties in favour of the earlier entry. The first word of
// each name is also used on its own in an error message.
const Separador kSeparadores[] = {
    {u'\t', "tabulador (pegado desde Excel)"},
    {u'|', "barra vertical |"},
    {u';', "punto y coma ;"},
};

// Both limits are inclusive and apply to trimmed text, so 5 and 300 characters still pass.
constexpr int kMinimo = 5;
constexpr int kMaximoDeLaPregunta = 300;

bool esBlanco(QChar c) {
    const char16_t u = c.unicode();
    // The list includes U+FEFF, the mark some programs put at the start of a text; trimming it
    // lets a first cell "Pregunta" still be recognised as a heading.
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString sinBlancosAlFinal(const QString& texto) {
    qsizetype fin = texto.size();
    while (fin > 0 && esBlanco(texto[fin - 1])) {
        --fin;
    }
    return texto.left(fin);
}

QString recortado(const QString& texto) {
    qsizetype inicio = 0;
    while (inicio < texto.size() && esBlanco(texto[inicio])) {
        ++inicio;
    }
    return sinBlancosAlFinal(texto.mid(inicio));
}

bool enBlanco(const QString& texto) {
    return recortado(texto).isEmpty();
}

// The candidate that most non-blank lines hold; ties go to the earlier one, none to TAB.
const Separador& separadorDe(const QStringList& lineas) {
    const Separador* mejor = &kSeparadores[0];
    qsizetype masLineas = 0;
    for (const Separador& candidato : kSeparadores) {
        qsizetype cuantas = 0;
        for (const QString& linea : lineas) {
            if (!enBlanco(linea) && linea.contains(candidato.caracter)) {
                ++cuantas;
            }
        }
        // Strictly greater, so that a tie keeps the earlier candidate. With ";" on two lines and
        // "|" on one, the semicolon wins.
        if (cuantas > masLineas) {
            masLineas = cuantas;
            mejor = &candidato;
        }
    }
    return *mejor;
}

// Lower-cased, trimmed, without empty pieces or repeats, in order of first appearance.
QStringList palabrasClave(const QString& celda) {
    QStringList palabras;
    QSet<QString> vistas;
    // For example "Horario, precio,, horario" gives "horario" and "precio".
    for (const QString& pieza : celda.split(u',')) {
        const QString palabra = recortado(pieza).toLower();
        if (!palabra.isEmpty() && !vistas.contains(palabra)) {
            vistas.insert(palabra);
            palabras.append(palabra);
        }
    }
    return palabras;
}

bool pareceEncabezado(const QString& primeraCelda) {
    const QString celda = primeraCelda.toLower();
    return celda == u"pregunta" || celda == u"question" || celda == u"preguntas";
}

std::optional<QString> errorDe(const QStringList& celdas, const FaqImportRow& fila,
                               const Separador& separador) {
    // Tested first, so that a missing answer is reported as missing and not as too short.
    if (celdas.size() == 1 || fila.answer.isEmpty()) {
        const QString nombre = QString::fromUtf8(separador.nombre);
        return QStringLiteral("Falta la respuesta. Separa pregunta y respuesta con ") +
               nombre.left(nombre.indexOf(u' ')) + u'.';
    }
    if (fila.question.size() < kMinimo) {
        return QStringLiteral("La pregunta es demasiado corta.");
    }
    if (fila.answer.size() < kMinimo) {
        return QStringLiteral("La respuesta es demasiado corta.");
    }
    if (fila.question.size() > kMaximoDeLaPregunta) {
        return QStringLiteral("La pregunta pasa de 300 caracteres.");
    }
    return std::nullopt;
}

// Runs of CR, LF and TAB become one blank, so a cell never breaks its line.
QString enUnaLinea(const QString& texto) {
    static const QRegularExpression cortes(QStringLiteral("[\\r\\n\\t]+"));
    QString limpio = texto;
    return recortado(limpio.replace(cortes, QStringLiteral(" ")));
}

}  // namespace

// Together with invalid() it splits the rows in two without loss, each part in the order of the
// text.
std::vector<FaqImportRow> FaqImportPreview::valid() const {
    std::vector<FaqImportRow> filas;
    for (const FaqImportRow& fila : rows) {
        if (!fila.error) {
            filas.push_back(fila);
        }
    }
    return filas;
}

std::vector<FaqImportRow> FaqImportPreview::invalid() const {
    std::vector<FaqImportRow> filas;
    for (const FaqImportRow& fila : rows) {
        if (fila.error) {
            filas.push_back(fila);
        }
    }
    return filas;
}

bool FaqImportPreview::canImport() const {
    for (const FaqImportRow& fila : rows) {
        if (!fila.error) {
            return true;
        }
    }
    return false;
}

FaqImportPreview FaqImportParser::parse(const QString& texto) {
    QStringList lineas = texto.split(u'\n');
    bool todasEnBlanco = true;
    for (QString& linea : lineas) {
        // Only the end is trimmed, which also removes the CR of a Windows line break. Blanks at
        // the start must stay, because a leading TAB marks an empty question cell.
        linea = sinBlancosAlFinal(linea);
        todasEnBlanco = todasEnBlanco && enBlanco(linea);
    }
    if (todasEnBlanco) {
        return {};
    }
    const Separador& separador = separadorDe(lineas);
    FaqImportPreview vista{.separatorName = QString::fromUtf8(separador.nombre)};
    bool primera = true;
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        const QString& linea = lineas[i];
        if (enBlanco(linea)) {
            continue;
        }
        QStringList celdas = linea.split(separador.caracter);
        for (QString& celda : celdas) {
            celda = recortado(celda);
        }
        // Only the first line with content can be a heading; a later line that starts with
        // "Pregunta" is read as data.
        const bool eraLaPrimera = std::exchange(primera, false);
        if (eraLaPrimera && pareceEncabezado(celdas[0])) {
            continue;
        }
        // Counts from 1 and includes blank lines and the heading, so the number matches the line
        // in the pasted text.
        FaqImportRow fila{.line = int(i + 1), .question = celdas[0]};
        if (celdas.size() > 1) {
            fila.answer = celdas[1];
        }
        if (celdas.size() > 2) {
            fila.keywords = palabrasClave(celdas[2]);
        }
        if (celdas.size() > 3 && !celdas[3].isEmpty()) {
            fila.category = celdas[3];
        }
        // Runs last because it looks at the filled row; cells after the fourth are ignored.
        fila.error = errorDe(celdas, fila, separador);
        vista.rows.push_back(std::move(fila));
    }
    return vista;
}

QString FaqImportParser::toSpreadsheetText(const std::vector<Faq>& entradas) {
    // The first cell is one that pareceEncabezado accepts, so parse skips this line when the text
    // is pasted back.
    QString texto = QStringLiteral("Pregunta\tRespuesta\tPalabras clave\tCategoría\n");
    for (const Faq& faq : entradas) {
        const QStringList celdas = {enUnaLinea(faq.question), enUnaLinea(faq.answer),
                                    enUnaLinea(faq.keywords.join(QStringLiteral(", "))),
                                    enUnaLinea(faq.category.value_or(QString()))};
        // With TAB in the heading and between question and answer, parse chooses it again even if
        // the answers contain "|" or ";", since ties go to TAB.
        texto += celdas.join(u'\t') + u'\n';
    }
    return texto;
}
