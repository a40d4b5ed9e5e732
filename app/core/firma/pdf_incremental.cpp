/*
 * Signs a PDF by appending an incremental update, so the bytes already in the file stay as they
 * were. firmarPdf drives the work: _Pdf::leer scans the raw text into a table of objects plus the
 * trailer, and _Pdf::revision builds the new objects and their index with fixed-width
 * placeholders. firmarPdf then fills in /ByteRange, hashes all but the /Contents string, and
 * writes the CMS into that gap. That order is binding, because the hash covers the range text. The
 * low-level scanners pass byte positions to each other, and documents they can't handle end in a
 * PdfNoAdmitido exception.
 */
#include "core/firma/pdf_incremental.h"

#include "core/firma/certificado.h"
#include "core/firma/cms.h"
#include "core/firma/firma_del_aparato.h"
#include "core/utils/caracteres.h"
#include "core/utils/clock.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace {

// The set differs from std::isspace: NUL counts as blank here and vertical tab does not.
bool esBlanco(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// These bytes, blanks included, end a name or a bare token even with no space before them, as in
// "/Type/Page".
bool esDelimitador(char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return esBlanco(c);
    }
}

bool esAlfanumerico(char c) {
    return esDigitoAscii(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A position below zero or too near the end gives false instead of an out-of-range slice.
// _Pdf::leer relies on this when it steps five bytes back from a name.
bool empiezaEn(QByteArrayView texto, qsizetype posicion, QByteArrayView marca) {
    return posicion >= 0 && posicion + marca.size() <= texto.size() &&
           texto.sliced(posicion, marca.size()) == marca;
}

// Gives -1 when nothing is found, and also when `desde` lies past the end, so callers may pass a
// position they have just advanced.
qsizetype buscar(QByteArrayView texto, std::string_view que, qsizetype desde) {
    const std::string_view todo(texto.data(), size_t(texto.size()));
    const size_t hallado = todo.find(que, size_t(desde));
    return hallado == std::string_view::npos ? -1 : qsizetype(hallado);
}

// Returns `posicion` unchanged when no digit is there; callers compare the two to learn whether a
// number was present.
qsizetype saltarDigitos(QByteArrayView texto, qsizetype posicion) {
    while (posicion < texto.size() && esDigitoAscii(texto[posicion])) {
        ++posicion;
    }
    return posicion;
}

// Comments starting with '%' are not skipped here, unlike in _saltarBlancos; headers, references
// and the startxref number are read with this stricter rule.
qsizetype saltarSoloBlancos(QByteArrayView texto, qsizetype posicion) {
    while (posicion < texto.size() && esBlanco(texto[posicion])) {
        ++posicion;
    }
    return posicion;
}

// Digits, blanks, digits, blanks and `palabra` not followed by a letter or digit, starting
// exactly at `posicion`: the two numbers and the position after the word.
struct DosNumeros {
    qint64 primero = 0;
    qint64 segundo = 0;
    qsizetype fin = 0;
};

// With "12 0 obj" at position 0 and the word "obj", the result is 12, 0 and 8. At least one blank
// is required in both gaps, so "12 0obj" is refused. `palabra0` is the first letter of `palabra`,
// tested ahead of the full comparison.
std::optional<DosNumeros> dosNumerosY(QByteArrayView texto, qsizetype posicion, char palabra0,
                                      QByteArrayView palabra) {
    const qsizetype finPrimero = saltarDigitos(texto, posicion);
    if (finPrimero == posicion) {
        return std::nullopt;
    }
    const qsizetype inicioSegundo = saltarSoloBlancos(texto, finPrimero);
    if (inicioSegundo == finPrimero) {
        return std::nullopt;
    }
    const qsizetype finSegundo = saltarDigitos(texto, inicioSegundo);
    if (finSegundo == inicioSegundo) {
        return std::nullopt;
    }
    const qsizetype inicioPalabra = saltarSoloBlancos(texto, finSegundo);
    if (inicioPalabra == finSegundo || inicioPalabra >= texto.size() ||
        texto[inicioPalabra] != palabra0 || !empiezaEn(texto, inicioPalabra, palabra)) {
        return std::nullopt;
    }
    const qsizetype fin = inicioPalabra + palabra.size();
    // A longer word that merely begins with the keyword, such as "Rx" after two numbers, is not a
    // match.
    if (fin < texto.size() && esAlfanumerico(texto[fin])) {
        return std::nullopt;
    }
    return DosNumeros{texto.sliced(posicion, finPrimero - posicion).toLongLong(),
                      texto.sliced(inicioSegundo, finSegundo - inicioSegundo).toLongLong(), fin};
}

std::optional<DosNumeros> encabezadoEn(QByteArrayView texto, qsizetype posicion) {
    return dosNumerosY(texto, posicion, 'o', "obj");
}

std::optional<DosNumeros> referenciaEn(QByteArrayView texto, qsizetype posicion) {
    return dosNumerosY(texto, posicion, 'R', "R");
}

// The next "N G obj" at or after `desde`: found from its keyword, then read backwards, which
// gives the same leftmost match as a forward pattern search.
std::optional<std::pair<qsizetype, DosNumeros>> siguienteEncabezado(QByteArrayView texto,
                                                                    qsizetype desde) {
    // Searching for the keyword first means that runs of digits elsewhere in the file cost
    // nothing.
    for (qsizetype palabra = buscar(texto, "obj", desde); palabra >= 0;
         palabra = buscar(texto, "obj", palabra + 1)) {
        const qsizetype fin = palabra + 3;
        if (fin < texto.size() && esAlfanumerico(texto[fin])) {
            continue;
        }
        qsizetype i = palabra;
        // Moves `i` back while the test holds and tells whether it moved at all. Stopping at
        // `desde` keeps a match from reaching into text that the caller has already consumed.
        const auto atras = [&](auto cumple) {
            const qsizetype antes = i;
            while (i > desde && cumple(texto[i - 1])) {
                --i;
            }
            return i < antes;
        };
        // The steps run in reverse reading order: blanks, generation, blanks, object number. For
        // "7 0 obj", `i` goes from 4 to 3, 2, 1 and 0. An "endobj" fails at the first step, since
        // the byte before "obj" is a 'd'.
        if (atras(esBlanco) && atras(esDigitoAscii) && atras(esBlanco) && atras(esDigitoAscii)) {
            if (const auto numeros = encabezadoEn(texto, i)) {
                return std::pair{i, *numeros};
            }
        }
    }
    return std::nullopt;
}

// Compiled once, on first use. The character class lists the same six bytes as esBlanco, so both
// ways of reading a reference agree on what separates its numbers.
const QRegularExpression& patronDeReferencia() {
    static const QRegularExpression patron(
        QStringLiteral("(\\d+)[\\x00\\t\\n\\f\\r ]+(\\d+)"
                       "[\\x00\\t\\n\\f\\r ]+R"));
    return patron;
}

// Every "N G R" in the text, by its object number.
QList<qint64> referenciasEn(QByteArrayView texto) {
    QList<qint64> numeros;
    // Latin-1 turns each byte into exactly one character, so bytes above 127 can't upset the
    // search.
    auto coincidencias = patronDeReferencia().globalMatch(QString::fromLatin1(texto));
    while (coincidencias.hasNext()) {
        numeros.append(coincidencias.next().captured(1).toLongLong());
    }
    return numeros;
}

// The result is a view into the same bytes, so the caller's buffer must outlive it.
QByteArrayView recortar(QByteArrayView texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && esBlanco(texto[inicio])) {
        ++inicio;
    }
    while (fin > inicio && esBlanco(texto[fin - 1])) {
        --fin;
    }
    return texto.sliced(inicio, fin - inicio);
}

QByteArray num(qint64 valor) {
    return QByteArray::number(valor);
}

// Generation 0 is right for objects created by this update. Objects that were already in the file
// go through referenciaA, which keeps their own generation.
QByteArray ref(qint64 numero) {
    return num(numero) + " 0 R";
}

// Being noreturn, it can close a function such as _finDeTexto that has no value left to return.
[[noreturn]] void rechazar(const char* mensaje) {
    throw PdfNoAdmitido(QString::fromUtf8(mensaje));
}

}  // namespace

PdfNoAdmitido::PdfNoAdmitido(const QString& mensaje) : std::runtime_error(mensaje.toStdString()) {}

// An absent key gives nullopt, which callers can tell apart from a key whose value is empty.
std::optional<QByteArray> EntradasPdf::valor(QByteArrayView clave) const {
    for (const auto& [k, v] : lista_) {
        if (k == clave) {
            return v;
        }
    }
    return std::nullopt;
}

// A key that exists keeps its place and gets the new value. Reading "/A 1 /B 2 /A 3" therefore
// leaves A with 3, followed by B with 2.
void EntradasPdf::poner(const QByteArray& clave, const QByteArray& valor) {
    for (auto& entrada : lista_) {
        if (entrada.first == clave) {
            entrada.second = valor;
            return;
        }
    }
    lista_.append({clave, valor});
}

// A comment runs up to its line break, which the next turn of the loop then takes as an ordinary
// blank.
qsizetype _saltarBlancos(QByteArrayView texto, qsizetype posicion) {
    while (posicion < texto.size()) {
        if (esBlanco(texto[posicion])) {
            ++posicion;
        } else if (texto[posicion] == '%') {
            while (posicion < texto.size() && texto[posicion] != '\n' && texto[posicion] != '\r') {
                ++posicion;
            }
        } else {
            break;
        }
    }
    return posicion;
}

// `posicion` must be at the opening parenthesis. Nested pairs are counted, so "(a(b)c)" goes to
// depth 2, back to 1, and ends at 7, one past the last parenthesis.
qsizetype _finDeTexto(QByteArrayView texto, qsizetype posicion) {
    int profundidad = 0;
    for (qsizetype i = posicion; i < texto.size(); ++i) {
        const char c = texto[i];
        // The byte after a backslash is jumped over, so an escaped parenthesis does not change the
        // depth.
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++profundidad;
        } else if (c == ')') {
            if (profundidad == 1) {
                return i + 1;
            }
            --profundidad;
        }
    }
    rechazar("El PDF tiene un texto sin cerrar.");
}

// `posicion` must be at the opening mark. Only that kind of mark is counted in `profundidad`; the
// other kind is skipped whole by recursion and strings by _finDeTexto, so a ">>" written inside a
// string can't close the dictionary.
qsizetype _finDeAnidado(QByteArrayView texto, qsizetype posicion, QByteArrayView abre,
                        QByteArrayView cierra) {
    const bool esArreglo = abre == "[";
    int profundidad = 0;
    qsizetype i = posicion;
    while (true) {
        if (i >= texto.size()) {
            rechazar("El PDF tiene un diccionario sin cerrar.");
        }
        // The opening mark is tested before the single '<', so in a dictionary "<<" is not
        // mistaken for the start of a hexadecimal string.
        if (empiezaEn(texto, i, abre)) {
            ++profundidad;
            i += abre.size();
        } else if (empiezaEn(texto, i, cierra)) {
            i += cierra.size();
            if (profundidad == 1) {
                return i;
            }
            --profundidad;
        } else if (texto[i] == '(') {
            i = _finDeTexto(texto, i);
        } else if (esArreglo && empiezaEn(texto, i, "<<")) {
            i = _finDeAnidado(texto, i, "<<", ">>");
        } else if (!esArreglo && texto[i] == '[') {
            i = _finDeAnidado(texto, i, "[", "]");
        } else if (texto[i] == '<') {
            // The string is jumped in one go because its own '>' may touch the closing mark. In
            // "<AB>>>" a step-by-step scan would pair the first two signs and close one byte
            // early. With no '>' at all, the position goes to the end and the next turn rejects
            // the file.
            const qsizetype cierre = buscar(texto, ">", i + 1);
            i = cierre < 0 ? texto.size() : cierre + 1;
        } else {
            ++i;
        }
    }
}

// Finds where one value ends, without interpreting it. `posicion` should be at its first byte,
// with blanks already skipped; at or past the end it comes back unchanged.
qsizetype _finDeValor(QByteArrayView texto, qsizetype posicion) {
    if (posicion >= texto.size()) {
        return posicion;
    }
    const char c = texto[posicion];
    if (empiezaEn(texto, posicion, "<<")) {
        return _finDeAnidado(texto, posicion, "<<", ">>");
    }
    if (c == '[') {
        return _finDeAnidado(texto, posicion, "[", "]");
    }
    if (c == '(') {
        return _finDeTexto(texto, posicion);
    }
    if (c == '<') {
        const qsizetype cierre = buscar(texto, ">", posicion + 1);
        return cierre < 0 ? texto.size() : cierre + 1;
    }
    qsizetype i = posicion + 1;
    if (c == '/') {
        while (i < texto.size() && !esDelimitador(texto[i])) {
            ++i;
        }
        return i;
    }
    // References are tried before plain tokens, otherwise "12 0 R" would be cut after the 12 and
    // the rest read as separate values.
    if (const auto referencia = referenciaEn(texto, posicion)) {
        return referencia->fin;
    }
    // A stray delimiter takes up one byte. _entradas uses that to notice a key with no value.
    if (esDelimitador(c)) {
        return i;
    }
    while (i < texto.size() && !esDelimitador(texto[i])) {
        ++i;
    }
    return i;
}

// Builds the table by walking the file from start to end and not by following its index. When a
// number is defined more than once, the later definition replaces the earlier one, which is how
// incremental updates work.
QHash<qint64, _Objeto> _objetos(QByteArrayView texto) {
    QHash<qint64, _Objeto> tabla;
    qsizetype posicion = 0;
    while (const auto hallado = siguienteEncabezado(texto, posicion)) {
        const DosNumeros& encabezado = hallado->second;
        const qsizetype inicio = _saltarBlancos(texto, encabezado.fin);
        const qsizetype fin = _finDeValor(texto, inicio);
        _Objeto objeto;
        objeto.numero = encabezado.primero;
        objeto.generacion = encabezado.segundo;
        objeto.valor = texto.sliced(inicio, fin - inicio).toByteArray();
        // `diccionario` stays empty for arrays, numbers and other values, so callers test it
        // before reading entries.
        if (objeto.valor.startsWith("<<")) {
            objeto.diccionario = objeto.valor;
        }
        tabla.insert(objeto.numero, objeto);

        const qsizetype despues = _saltarBlancos(texto, fin);
        // Stream content is skipped up to its "endstream", since its bytes could happen to look
        // like an object header. If that word is absent, the scan stops and keeps the objects
        // found so far.
        if (empiezaEn(texto, despues, "stream")) {
            const qsizetype finDelFlujo = buscar(texto, "endstream", despues + 6);
            if (finDelFlujo < 0) {
                break;
            }
            posicion = finDelFlujo + 9;
        } else {
            // Resuming no earlier than the end of the header guarantees that the loop advances.
            posicion = std::max(fin, encabezado.fin);
        }
    }
    return tabla;
}

// Splits a dictionary into keys, stored without their slash, and values, stored as raw text.
// Nested dictionaries are left unparsed, and blanks around the whole are tolerated.
EntradasPdf _entradas(QByteArrayView diccionario) {
    const QByteArrayView texto = recortar(diccionario);
    if (!texto.startsWith("<<") || !texto.endsWith(">>") || texto.size() < 4) {
        rechazar("Diccionario no válido.");
    }
    const qsizetype cierre = texto.size() - 2;
    EntradasPdf entradas;
    qsizetype i = 2;
    while (true) {
        i = _saltarBlancos(texto, i);
        if (i >= cierre) {
            return entradas;
        }
        if (texto[i] != '/') {
            rechazar("Diccionario no válido.");
        }
        const qsizetype finDeClave = _finDeValor(texto, i);
        const qsizetype inicioDeValor = _saltarBlancos(texto, finDeClave);
        const qsizetype finDeValor = _finDeValor(texto, inicioDeValor);
        // A value may not run into the closing mark. In "<< /A >>" the mark is at 6; the value of
        // A would start there and end at 7, so the dictionary is refused.
        if (finDeValor > cierre) {
            rechazar("Diccionario no válido.");
        }
        entradas.poner(texto.sliced(i + 1, finDeClave - i - 1).toByteArray(),
                       texto.sliced(inicioDeValor, finDeValor - inicioDeValor).toByteArray());
        i = finDeValor;
    }
}

namespace {

// Compares more easily without the slash: "/Type /Page" gives "Page". A dictionary with no /Type
// gives nullopt, which differs from every name.
std::optional<QByteArray> tipoDe(const EntradasPdf& entradas) {
    const auto tipo = entradas.valor("Type");
    if (!tipo) {
        return std::nullopt;
    }
    QByteArray nombre = recortar(*tipo).toByteArray();
    if (nombre.startsWith('/')) {
        nombre.remove(0, 1);
    }
    return nombre;
}

}  // namespace

std::optional<QByteArray> _tipo(QByteArrayView diccionario) {
    return tipoDe(_entradas(diccionario));
}

_Pdf _Pdf::leer(const QByteArray& bytes) {
    _Pdf pdf;
    pdf.longitud = bytes.size();
    pdf.texto = bytes;
    // The view is taken over the copy held by `pdf`, and the positions found here are valid for
    // that copy.
    const QByteArrayView texto(pdf.texto);
    if (!texto.startsWith("%PDF-")) {
        rechazar("Eso no es un PDF.");
    }
    // Each update appends its own startxref, so the last one belongs to the newest revision.
    const qsizetype indice = pdf.texto.lastIndexOf("startxref");
    if (indice < 0) {
        rechazar("El PDF no tiene índice (startxref).");
    }
    const qsizetype inicioDelNumero = saltarSoloBlancos(texto, indice + 9);
    const qsizetype finDelNumero = saltarDigitos(texto, inicioDelNumero);
    bool legible = finDelNumero > inicioDelNumero;
    pdf.desplazamientoXref =
        texto.sliced(inicioDelNumero, finDelNumero - inicioDelNumero).toLongLong(&legible);
    // Both a missing number and one too large for 64 bits end here, as toLongLong clears the flag
    // in either case.
    if (!legible) {
        rechazar("El índice del PDF está dañado.");
    }

    // The table must exist before the trailer is read, because in a file with an index stream the
    // trailer is the dictionary of one of these objects.
    pdf.objetos = _objetos(texto);

    const qsizetype xref = qsizetype(pdf.desplazamientoXref);
    // The index comes in two forms: a plain "xref" table followed by a trailer dictionary, or an
    // object of type XRef whose dictionary does the trailer's job.
    if (empiezaEn(texto, xref, "xref")) {
        const qsizetype trailer = buscar(texto, "trailer", xref);
        const qsizetype abre = trailer < 0 ? -1 : buscar(texto, "<<", trailer);
        if (abre < 0) {
            rechazar("El PDF no tiene trailer.");
        }
        pdf.trailer = _entradas(texto.sliced(abre, _finDeValor(texto, abre) - abre));
    } else {
        const auto encabezado = xref < texto.size() ? encabezadoEn(texto, xref) : std::nullopt;
        const auto objeto =
            encabezado ? pdf.objetos.constFind(encabezado->primero) : pdf.objetos.cend();
        if (objeto == pdf.objetos.cend() || !objeto->diccionario ||
            _tipo(*objeto->diccionario) != "XRef") {
            rechazar("El índice del PDF está dañado.");
        }
        pdf.trailer = _entradas(*objeto->diccionario);
        // revision() reads this flag to write its own index in the form the file already uses.
        pdf.xrefEsFlujo = true;
    }

    // In an encrypted file new strings and streams would have to be encrypted too, and the update
    // writes them in the clear.
    if (pdf.trailer.tiene("Encrypt")) {
        rechazar("El PDF está cifrado: no se puede firmar aquí.");
    }
    // Objects packed inside an object stream have no "N G obj" header, so _objetos can't see them.
    // The file is refused so that none is missed.
    for (qsizetype i = buscar(texto, "/ObjStm", 0); i >= 0; i = buscar(texto, "/ObjStm", i + 1)) {
        const qsizetype fin = i + 7;
        if (fin < texto.size() && esAlfanumerico(texto[fin])) {
            continue;
        }
        qsizetype antes = i;
        while (antes > 0 && esBlanco(texto[antes - 1])) {
            --antes;
        }
        // Only a name that is the value of /Type counts. For "/Type /ObjStm" the name is at 6,
        // `antes` drops to 5 over the blank, and the comparison starts at 0.
        if (empiezaEn(texto, antes - 5, "/Type")) {
            rechazar("El PDF usa objetos comprimidos: no se puede firmar aquí.");
        }
    }
    return pdf;
}

// The reference points into `objetos`, so it holds only while that table is alive and unchanged. A
// missing number is reported like a missing object, with `frase` naming what was sought.
const _Objeto& _Pdf::_objeto(std::optional<qint64> numero, const QString& frase) const {
    const auto objeto = numero ? objetos.constFind(*numero) : objetos.cend();
    if (objeto == objetos.cend()) {
        throw PdfNoAdmitido(QStringLiteral("No se encontró ") + frase +
                            QStringLiteral(" en el PDF."));
    }
    return *objeto;
}

// The whole value must be one reference: "5 0 R" gives 5, while "[5 0 R]" and an empty text give
// nullopt. That lets callers pass an empty array for a key that isn't there.
std::optional<qint64> _Pdf::_ref(QByteArrayView valor) {
    const QByteArrayView texto = recortar(valor);
    const auto referencia = referenciaEn(texto, 0);
    if (!referencia || referencia->fin != texto.size()) {
        return std::nullopt;
    }
    return referencia->primero;
}

QList<double> _Pdf::_numeros(QByteArrayView valor) const {
    QByteArray referido;
    if (const auto numero = _ref(valor)) {
        // `valor` is only a view, so `referido` keeps the referenced bytes alive until the
        // function ends. A number not in the table gives an empty text and so an empty list.
        referido = objetos.value(*numero).valor;
        valor = referido;
    }
    QList<double> numeros;
    qsizetype i = 0;
    while (i < valor.size()) {
        // A minus sign counts only right before a digit. From "[0 -12.5 612 792]" come 0, -12.5,
        // 612 and 792, with brackets and blanks stepped over.
        const bool negativo =
            valor[i] == '-' && i + 1 < valor.size() && esDigitoAscii(valor[i + 1]);
        if (!negativo && !esDigitoAscii(valor[i])) {
            ++i;
            continue;
        }
        const qsizetype inicio = i;
        i = saltarDigitos(valor, negativo ? i + 1 : i);
        if (i + 1 < valor.size() && valor[i] == '.' && esDigitoAscii(valor[i + 1])) {
            i = saltarDigitos(valor, i + 1);
        }
        numeros.append(valor.sliced(inicio, i - inicio).toDouble());
    }
    return numeros;
}

// Anything other than exactly four numbers counts as no box, and the caller then goes on without
// one.
std::optional<QList<double>> _Pdf::_caja(QByteArrayView valor) const {
    QList<double> numeros = _numeros(valor);
    if (numeros.size() != 4) {
        return std::nullopt;
    }
    return numeros;
}

// Walks the page tree depth first, so `salida` ends up in reading order. `heredada` carries the
// nearest ancestor's /MediaBox down to pages that have none of their own.
void _Pdf::_paginas(const _Objeto& nodo, const std::optional<QByteArray>& heredada,
                    QList<PaginaDelPdf>& salida, int profundidad) const {
    // The limit also ends the recursion when /Kids leads back to an ancestor.
    if (profundidad > 20) {
        rechazar("El árbol de páginas está dañado.");
    }
    const EntradasPdf entradas = _entradas(nodo.diccionario.value_or(QByteArray()));
    const std::optional<QByteArray> caja =
        entradas.tiene("MediaBox") ? entradas.valor("MediaBox") : heredada;
    if (tipoDe(entradas) == "Page") {
        salida.append({nodo, caja});
        return;
    }
    for (const qint64 numero : referenciasEn(entradas.valor("Kids").value_or(QByteArray()))) {
        const auto hijo = objetos.constFind(numero);
        if (hijo == objetos.cend()) {
            rechazar("No se encontró la página en el PDF.");
        }
        // Checked before going down, so each page in `salida` has a dictionary; _marcados and
        // revision() read it with no further test.
        if (!hijo->diccionario) {
            rechazar("La página del PDF está dañada.");
        }
        _paginas(*hijo, caja, salida, profundidad + 1);
    }
}

QList<LugarMarcado> _Pdf::_marcados(const QList<PaginaDelPdf>& paginas) const {
    QList<LugarMarcado> lugares;
    for (const PaginaDelPdf& pagina : paginas) {
        const auto clave = _entradas(*pagina.pagina.diccionario).valor("VelarixFirma");
        if (!clave) {
            continue;
        }
        const QList<double> n = _numeros(*clave);
        // One page may hold several places, four numbers each. One to three numbers left over at
        // the end are ignored.
        for (qsizetype i = 0; i + 4 <= n.size(); i += 4) {
            // Corners may come in any order, and the fields go x1, x2, y1, y2. From 300 100 100
            // 160 the place spans 100 to 300 across and 100 to 160 up. It passes the size test
            // below, being 200 by 60.
            const CajaDeFirma caja{std::min(n[i], n[i + 2]), std::max(n[i], n[i + 2]),
                                   std::min(n[i + 1], n[i + 3]), std::max(n[i + 1], n[i + 3])};
            if (caja.x2 - caja.x1 > 20 && caja.y2 - caja.y1 > 10) {
                lugares.append({pagina.pagina, caja});
            }
        }
    }
    return lugares;
}

// Bytes to reserve for the CMS: the certificates plus 4096 for the rest, taken to the next
// multiple of 1024 strictly above. A chain of 3000 bytes gives 7096, then 6 + 1 blocks, that is
// 7168. firmarPdf checks the real size against it later.
qint64 _espacioDeFirma(const QList<QByteArray>& cadena) {
    qint64 total = 0;
    for (const QByteArray& certificado : cadena) {
        total += certificado.size();
    }
    return ((total + 4096) / 1024 + 1) * 1024;
}

// Returns the value to store under the key and how many references the list held before. A missing
// list becomes a new array, and a direct one is returned extended. For a referenced one, the array
// object is rewritten in `pendientes` and the key keeps its reference.
ListaAnadida _anadirALista(const _Pdf& pdf, const std::optional<QByteArray>& valor,
                           const QByteArray& referencia, Pendientes& pendientes,
                           const QString& frase) {
    if (!valor) {
        return {"[" + referencia + "]", 0};
    }
    const QByteArray texto = recortar(*valor).toByteArray();
    if (const auto numero = _Pdf::_ref(texto)) {
        const _Objeto& arreglo = pdf._objeto(numero, frase);
        const QByteArray viejo = recortar(arreglo.valor).toByteArray();
        if (!viejo.startsWith('[') || !viejo.endsWith(']')) {
            throw PdfNoAdmitido(QStringLiteral("No se entiende ") + frase +
                                QStringLiteral(" del PDF."));
        }
        // Dropping the last byte removes the closing bracket: "[4 0 R]" plus "9 0 R" becomes "[4 0
        // R 9 0 R]". The array keeps its number and generation, so the update supersedes the old
        // one.
        pendientes.insert(arreglo.numero,
                          {arreglo.generacion, viejo.chopped(1) + " " + referencia + "]"});
        return {texto, int(referenciasEn(viejo).size())};
    }
    if (texto.startsWith('[') && texto.endsWith(']')) {
        return {texto.chopped(1) + " " + referencia + "]", int(referenciasEn(texto).size())};
    }
    throw PdfNoAdmitido(QStringLiteral("No se entiende ") + frase + QStringLiteral(" del PDF."));
}

// Values are written back as they were read, so entries this code knows nothing about survive the
// rewrite.
QByteArray _diccionario(const EntradasPdf& entradas) {
    QByteArray texto = "<< ";
    bool primera = true;
    for (const auto& [clave, valor] : entradas.lista()) {
        if (!primera) {
            texto += ' ';
        }
        texto += '/' + clave + ' ' + valor;
        primera = false;
    }
    return texto + " >>";
}

// Replaces exactly as many bytes as it writes, so nothing after them moves and the offsets in the
// index stay right.
void _escribir(QByteArray& bytes, qsizetype posicion, const QString& texto) {
    const QByteArray latin1 = texto.toLatin1();
    bytes.replace(posicion, latin1.size(), latin1);
}

QString _num(double valor) {
    return _n(valor);
}

// Groups consecutive numbers into pairs of first and count, the way both index forms want them.
// Input must be ascending: 1, 4, 5, 6, 9 gives (1,1), (4,3), (9,1).
QList<QPair<qint64, qint64>> _tramos(const QList<qint64>& numeros) {
    QList<QPair<qint64, qint64>> tramos;
    for (const qint64 numero : numeros) {
        if (!tramos.isEmpty() && tramos.last().first + tramos.last().second == numero) {
            ++tramos.last().second;
        } else {
            tramos.append({numero, 1});
        }
    }
    return tramos;
}

// Big-endian UTF-16 in hexadecimal behind its byte order mark: "Ñ" becomes <FEFF00D1>. The result
// is plain ASCII, so parentheses in a name need no escaping and toLatin1 loses nothing.
QString _textoPdf(const QString& texto) {
    QString hex = QStringLiteral("<FEFF");
    for (const QChar c : texto) {
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return hex + '>';
}

QString _fechaPdf(const QDateTime& momento) {
    const QDateTime local = momento.toLocalTime();
    const int desfase = local.offsetFromUtc();
    // The sign is written apart, so hours and minutes come from the absolute value. An offset of
    // -16200 seconds is 270 minutes, giving 4 and 30 after a minus.
    const int minutos = std::abs(desfase) / 60;
    return QStringLiteral("(D:") + local.toString(QStringLiteral("yyyyMMddHHmmss")) +
           (desfase < 0 ? '-' : '+') + _dos(minutos / 60) + '\'' + _dos(minutos % 60) +
           QStringLiteral("')");
}

namespace {

// The page objects that get annotations, in the order of their first annotation.
struct AnotacionesDePagina {
    _Objeto pagina;
    QList<QByteArray> referencias;
};

// Widgets on one page are gathered under a single entry. The page is later rewritten from its
// original dictionary, so a second rewrite would replace the first and lose its annotation.
void registrar(QList<AnotacionesDePagina>& porPagina, const _Objeto& pagina,
               const QByteArray& referencia) {
    for (AnotacionesDePagina& anotaciones : porPagina) {
        if (anotaciones.pagina.numero == pagina.numero) {
            anotaciones.referencias.append(referencia);
            return;
        }
    }
    porPagina.append({pagina, {referencia}});
}

QByteArray referenciaA(const _Objeto& objeto) {
    return num(objeto.numero) + ' ' + num(objeto.generacion) + " R";
}

QByteArray relleno(qint64 valor, int cifras) {
    return QByteArray::number(valor).rightJustified(cifras, '0');
}

}  // namespace

// Builds the text to append, leaving the document itself untouched. Changed and new objects are
// first collected in `pendientes` and then written together with their offsets. `espacio` is in
// CMS bytes, and the positions in the result count from the start of the appended text, not of the
// file.
_Revision _Pdf::revision(const QDateTime& momento, const QString& razon, const QString& titular,
                         qint64 espacio, SelloVisible tipo) const {
    const _Objeto& catalogo =
        _objeto(_ref(trailer.valor("Root").value_or(QByteArray())), QStringLiteral("el catálogo"));
    if (!catalogo.diccionario) {
        rechazar("El catálogo del PDF está dañado.");
    }
    EntradasPdf entradasDelCatalogo = _entradas(*catalogo.diccionario);
    const _Objeto& raiz = _objeto(_ref(entradasDelCatalogo.valor("Pages").value_or(QByteArray())),
                                  QStringLiteral("las páginas"));
    if (!raiz.diccionario) {
        rechazar("Las páginas del PDF están dañadas.");
    }
    QList<PaginaDelPdf> paginas;
    _paginas(raiz, std::nullopt, paginas, 0);
    if (paginas.isEmpty()) {
        rechazar("El PDF no tiene páginas.");
    }

    // Places marked in the pages come first. Without them, `historia` is refused and other kinds
    // fall back to the last page. If that page has no readable box the list stays empty and the
    // signature is invisible.
    QList<LugarMarcado> lugares = _marcados(paginas);
    if (lugares.isEmpty() && tipo == SelloVisible::historia) {
        rechazar(
            "Este PDF no trae el lugar de la firma. Vuelve a descargar la copia para firmar "
            "(si sigue igual, el servidor todavía no está actualizado).");
    }
    if (lugares.isEmpty()) {
        const PaginaDelPdf& ultima = paginas.last();
        if (const auto caja = ultima.cajaDeMedios ? _caja(*ultima.cajaDeMedios) : std::nullopt) {
            const QList<double>& c = *caja;
            // cajasDelSello gets just the width and height, so its places are shifted by the
            // page's lower left corner. For a box of 10 20 622 812 it is asked about 612 by 792,
            // and 10 and 20 are added afterwards.
            for (const CajaDeFirma& lugar : cajasDelSello(tipo, c[2] - c[0], c[3] - c[1])) {
                lugares.append(
                    {ultima.pagina,
                     {lugar.x1 + c[0], lugar.x2 + c[0], lugar.y1 + c[1], lugar.y2 + c[1]}});
            }
        }
    }

    // Numbers of the new objects.
    const qint64 k = lugares.size();
    bool tamanoLegible = false;
    const qint64 tamano =
        recortar(trailer.valor("Size").value_or(QByteArray())).toLongLong(&tamanoLegible);
    qint64 mayor = -1;
    for (auto i = objetos.cbegin(); i != objetos.cend(); ++i) {
        mayor = std::max(mayor, i.key());
    }
    // Starting above both /Size and the highest number found avoids reusing a number when the
    // trailer is too low or unreadable. With /Size 12 and an object 14, `base` is 15.
    const qint64 base = std::max(tamanoLegible ? tamano : 0, mayor + 1);
    const qint64 firma = base;
    const qint64 campo = base + 1;
    const qint64 primerHijo = base + 2;
    // Separate widget objects exist only from two places on. With `base` 20 and three places:
    // signature 20, field 21, widgets 22 to 24, appearances 25 to 27, fonts 28 and 29, and `libre`
    // 30. With one place the appearance takes 22.
    const qint64 primeraApariencia = k >= 2 ? base + 2 + k : base + 2;
    const qint64 fuenteRegular = primeraApariencia + k;
    const qint64 fuenteNegrita = fuenteRegular + 1;
    const qint64 libre = k >= 1 ? fuenteNegrita + 1 : base + 2;

    Pendientes pendientes;

    // The form, with the new field at the end of its list.
    int anteriores = 0;
    // A catalog without a form gets one written directly inside it. The value 3 in /SigFlags sets
    // both of its bits: signatures exist, and the file should only be appended to.
    if (const auto formulario = entradasDelCatalogo.valor("AcroForm"); !formulario) {
        entradasDelCatalogo.poner("AcroForm", "<< /Fields [" + ref(campo) + "] /SigFlags 3 >>");
    } else {
        const auto numero = _ref(*formulario);
        std::optional<_Objeto> referido;
        if (numero) {
            referido = _objeto(numero, QStringLiteral("el formulario"));
            if (!referido->diccionario) {
                rechazar("El formulario del PDF está dañado.");
            }
        }
        // The form may be its own object or sit inside the catalog; the same edit serves both, and
        // the result goes back to where it came from.
        EntradasPdf entradas = _entradas(referido ? *referido->diccionario : *formulario);
        const ListaAnadida campos = _anadirALista(*this, entradas.valor("Fields"), ref(campo),
                                                  pendientes, QStringLiteral("los campos"));
        entradas.poner("Fields", campos.valor);
        entradas.poner("SigFlags", "3");
        // The count makes the new field's name: after two earlier fields it ends in 3.
        anteriores = campos.anteriores;
        if (referido) {
            pendientes.insert(referido->numero, {referido->generacion, _diccionario(entradas)});
        } else {
            entradasDelCatalogo.poner("AcroForm", _diccionario(entradas));
        }
    }
    // This has to follow the form, since a form kept inside the catalog changes
    // `entradasDelCatalogo`.
    pendientes.insert(catalogo.numero, {catalogo.generacion, _diccionario(entradasDelCatalogo)});

    // The field and its widgets.
    const QByteArray t = "/FT /Sig /T (Firma Velarix " + num(anteriores + 1) + ") /V " + ref(firma);
    QList<AnotacionesDePagina> porPagina;
    // /F 132 is 128 + 4, the flags for locked and printed. /Rect wants x1 y1 x2 y2, which is not
    // the order of the fields in CajaDeFirma.
    const auto anotacion = [&](qsizetype i) {
        const CajaDeFirma& c = lugares[i].caja;
        return "/F 132 /Rect [" + _num(c.x1).toLatin1() + ' ' + _num(c.y1).toLatin1() + ' ' +
               _num(c.x2).toLatin1() + ' ' + _num(c.y2).toLatin1() + "] /AP << /N " +
               ref(primeraApariencia + i) + " >> /P " + referenciaA(lugares[i].pagina);
    };
    // With nowhere to draw, the field still needs a widget on a page, so it gets an empty
    // rectangle on the first one and no appearance.
    if (k == 0) {
        const _Objeto& primera = paginas.first().pagina;
        pendientes.insert(
            campo, {0, "<< /Type /Annot /Subtype /Widget " + t + " /F 132 /Rect [0 0 0 0] /P " +
                           referenciaA(primera) + " >>"});
        registrar(porPagina, primera, ref(campo));
    } else if (k == 1) {
        // For a single place the field and its widget are merged into one object, so no /Kids are
        // needed.
        pendientes.insert(
            campo, {0, "<< /Type /Annot /Subtype /Widget " + t + ' ' + anotacion(0) + " >>"});
        registrar(porPagina, lugares[0].pagina, ref(campo));
    } else {
        // Each widget repeats the field's value, which it would inherit: readers such as
        // poppler take a widget under /Kids for a field of its own and look for /V there.
        QList<QByteArray> hijos;
        for (qsizetype i = 0; i < k; ++i) {
            hijos.append(ref(primerHijo + i));
            pendientes.insert(primerHijo + i,
                              {0, "<< /Type /Annot /Subtype /Widget /Parent " + ref(campo) + ' ' +
                                      anotacion(i) + " /V " + ref(firma) + " >>"});
            // The page lists the widgets, not the parent field, which has no rectangle of its own.
            registrar(porPagina, lugares[i].pagina, ref(primerHijo + i));
        }
        pendientes.insert(campo, {0, "<< " + t + " /Kids [" + hijos.join(' ') + "] >>"});
    }

    // Each page is rewritten once, with all its new references joined into one addition to
    // /Annots.
    for (const AnotacionesDePagina& anotaciones : porPagina) {
        EntradasPdf entradas = _entradas(*anotaciones.pagina.diccionario);
        const ListaAnadida lista =
            _anadirALista(*this, entradas.valor("Annots"), anotaciones.referencias.join(' '),
                          pendientes, QStringLiteral("las anotaciones"));
        entradas.poner("Annots", lista.valor);
        pendientes.insert(anotaciones.pagina.numero,
                          {anotaciones.pagina.generacion, _diccionario(entradas)});
    }

    // One appearance per place, all drawing the same stamp.
    const QString textoQr = QStringLiteral("FIRMADO POR: ") + titular +
                            QStringLiteral("\nRAZON: ") + razon + QStringLiteral("\nFECHA: ") +
                            _fechaIso(momento) + QStringLiteral("\nVALIDAR CON: ") +
                            QLatin1String(kSitioDeValidacion);
    for (qsizetype i = 0; i < k; ++i) {
        const CajaDeFirma& c = lugares[i].caja;
        const double ancho = c.x2 - c.x1;
        const double alto = c.y2 - c.y1;
        // Converted to Latin-1 before measuring, because /Length counts bytes. The box starts at 0
        // 0, so the drawing uses coordinates of its own and /Rect puts it on the page.
        const QByteArray dibujo = dibujoDelSello(momento, textoQr, titular, alto, ancho).toLatin1();
        pendientes.insert(
            primeraApariencia + i,
            {0, "<< /Type /XObject /Subtype /Form /BBox [0 0 " + _num(ancho).toLatin1() + ' ' +
                    _num(alto).toLatin1() + "] /Resources << /Font << /FR " + ref(fuenteRegular) +
                    " /FB " + ref(fuenteNegrita) + " >> /ProcSet [/PDF /Text] >> /Length " +
                    num(dibujo.size()) + " >>\nstream\n" + dibujo + "\nendstream"});
    }
    // Both fonts are among the standard ones that readers supply, so nothing is embedded. All the
    // appearances share them.
    if (k >= 1) {
        pendientes.insert(fuenteRegular, {0,
                                          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
                                          "/Encoding /WinAnsiEncoding >>"});
        pendientes.insert(fuenteNegrita, {0,
                                          "<< /Type /Font /Subtype /Type1 /BaseFont "
                                          "/Courier-Bold /Encoding /WinAnsiEncoding >>"});
    }

    // Two gaps of fixed width are left for firmarPdf: 45 signs for /ByteRange and two hexadecimal
    // digits per reserved byte for /Contents. Their real values depend on the finished file, so
    // they can't be known yet.
    pendientes.insert(
        firma,
        {0,
         "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached "
         "/ByteRange " +
             QByteArray(45, '#') + " /Contents <" + QByteArray(qsizetype(2 * espacio), '0') +
             "> /M " + _fechaPdf(momento).toLatin1() + " /Name " + _textoPdf(titular).toLatin1() +
             " /Reason " + _textoPdf(razon).toLatin1() + " >>"});

    // The update itself.
    _Revision hecha;
    QByteArray& u = hecha.bytes;
    // An object header must not be glued to the last line of the file. The added break is part of
    // `u`, so it is counted in the offsets.
    if (!texto.endsWith('\n') && !texto.endsWith('\r')) {
        u += '\n';
    }
    // Sorted by number, which _tramos depends on. The offsets are from the start of the whole
    // file, hence the `longitud` added to each.
    QMap<qint64, QPair<qint64, qsizetype>> desplazamientos;
    for (auto i = pendientes.cbegin(); i != pendientes.cend(); ++i) {
        desplazamientos.insert(i.key(), {i.value().first, longitud + u.size()});
        u += num(i.key()) + ' ' + num(i.value().first) + " obj\n";
        const QByteArray& cuerpo = i.value().second;
        if (i.key() == firma) {
            // The lengths of the searched texts, 11 and 10, are added, so `rango` points at the
            // first placeholder sign and `contenido` at the '<'. The first match is the right one:
            // name and reason come later and are in hexadecimal.
            hecha.rango = u.size() + cuerpo.indexOf("/ByteRange ") + 11;
            hecha.contenido = u.size() + cuerpo.indexOf("/Contents ") + 10;
        }
        u += cuerpo + "\nendobj\n";
    }

    QList<QByteArray> guardadas;
    for (const char* clave : {"Info", "ID"}) {
        if (const auto valor = trailer.valor(clave)) {
            guardadas.append('/' + QByteArray(clave) + ' ' + recortar(*valor).toByteArray());
        }
    }
    // /Prev holds the file's own startxref, chaining this index to the earlier ones so that
    // objects not rewritten are still found.
    const QByteArray comun = " /Root " + referenciaA(catalogo) + " /Prev " +
                             num(desplazamientoXref) + ' ' + guardadas.join(' ');

    if (!xrefEsFlujo) {
        const qsizetype xref = u.size();
        u += "xref\n";
        const QList<qint64> numeros = desplazamientos.keys();
        for (const auto& [primero, cuantos] : _tramos(numeros)) {
            u += num(primero) + ' ' + num(cuantos) + '\n';
            for (qint64 n = primero; n < primero + cuantos; ++n) {
                const auto& [generacion, desplazamiento] = desplazamientos[n];
                // Entries must be exactly 20 bytes, as readers compute their position: 10 digits,
                // a blank, 5 digits and the four bytes of " n" with its line break.
                u += relleno(desplazamiento, 10) + ' ' + relleno(generacion, 5) + " n\r\n";
            }
        }
        u += "trailer\n<< /Size " + num(libre) + comun + " >>\nstartxref\n" + num(longitud + xref) +
             "\n%%EOF\n";
        return hecha;
    }

    const qint64 flujo = libre;
    const qsizetype inicio = u.size();
    // The index stream is an object too and lists itself, so it goes in before the numbers are
    // gathered.
    desplazamientos.insert(flujo, {0, longitud + inicio});
    const QList<qint64> numeros = desplazamientos.keys();
    QByteArray datos;
    for (const qint64 n : numeros) {
        const auto& [generacion, desplazamiento] = desplazamientos[n];
        // Seven bytes per row, matching /W [1 4 2]: type 1 for an object in plain view, the offset
        // with its high byte first, and the generation. An offset of 70000 is written as 00 01 11
        // 70.
        datos += char(1);
        for (int desplazar = 24; desplazar >= 0; desplazar -= 8) {
            datos += char((quint64(desplazamiento) >> desplazar) & 0xFF);
        }
        datos += char((generacion >> 8) & 0xFF);
        datos += char(generacion & 0xFF);
    }
    QList<QByteArray> indice;
    for (const auto& [primero, cuantos] : _tramos(numeros)) {
        indice.append(num(primero) + ' ' + num(cuantos));
    }
    u += num(flujo) + " 0 obj\n<< /Type /XRef /Size " + num(flujo + 1) + comun + " /Index [" +
         indice.join(' ') + "] /W [1 4 2] /Length " + num(datos.size()) + " >>\nstream\n" + datos +
         "\nendstream\nendobj\nstartxref\n" + num(longitud + inicio) + "\n%%EOF\n";
    return hecha;
}

// `pdf` and `razon` are taken by value so that they live in the coroutine. `firmante` and `reloj`
// are references and must last until the task ends.
QCoro::Task<QByteArray> firmarPdf(QByteArray pdf, const FirmanteDelAparato& firmante, QString razon,
                                  SelloVisible tipo, const Clock& reloj) {
    const CertificadoFirma certificado =
        CertificadoFirma::leer(firmante.cadena.value(0, QByteArray()));
    const _Pdf leido = _Pdf::leer(pdf);
    const qint64 espacio = _espacioDeFirma(firmante.cadena);
    // Read once, so the date in the signature dictionary and the one in the visible stamp are the
    // same.
    const QDateTime momento = reloj.ahora();
    const _Revision revision = leido.revision(momento, razon, certificado.titular(), espacio, tipo);

    const qsizetype l = pdf.size();
    QByteArray firmado = pdf + revision.bytes;
    const qint64 c = l + revision.contenido;
    // The gap runs from the '<' at `c` to just past the '>', which adds 2 to the digits. With `c`
    // at 1000 and 5120 bytes reserved, `d` is 1000 + 10240 + 2 = 11242.
    const qint64 d = c + 2 * espacio + 2;
    const qint64 n = firmado.size() - d;
    // Written before hashing because this text lies inside the signed bytes. Blanks fill it to the
    // 45 reserved; three numbers of ten digits would take 36.
    _escribir(firmado, l + revision.rango,
              QStringLiteral("[0 %1 %2 %3]").arg(c).arg(d).arg(n).leftJustified(45, ' '));

    QCryptographicHash resumen(QCryptographicHash::Sha256);
    // The two parts leave out precisely the /Contents string with its angle brackets, as the range
    // just written declares.
    resumen.addData(QByteArrayView(firmado).first(c));
    resumen.addData(QByteArrayView(firmado).sliced(d));
    const QByteArray digerido = resumen.result();
    const QByteArray cms = co_await armarCms(firmante, digerido);
    // Checked before writing, since a longer CMS would run over the closing '>' and into signed
    // bytes.
    if (cms.size() > espacio) {
        throw PdfNoAdmitido(QStringLiteral("La firma ocupa más de lo previsto (%1 de %2 bytes).")
                                .arg(cms.size())
                                .arg(espacio));
    }
    // Starts one past the '<'. A CMS shorter than the reserve leaves the remaining zeros as
    // padding, and no byte covered by the hash changes.
    _escribir(firmado, c + 1, QString::fromLatin1(cms.toHex()));
    co_return firmado;
}
