#pragma once

#include "core/firma/sello.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

class Clock;
class FirmanteDelAparato;

// A PDF that cannot be signed on the device; its text is the sentence shown to the user.
class PdfNoAdmitido : public std::runtime_error {
public:
    explicit PdfNoAdmitido(const QString& mensaje);

    QString mensaje() const { return QString::fromUtf8(what()); }
};

// The file is read as text with one ISO 8859-1 character per byte, so every position below is a
// byte offset; that text is kept as the bytes themselves.

// One indirect object as found in the file. `valor` is the object's whole value (for a stream,
// its dictionary only); `diccionario` is the same text when the value is a dictionary.
struct _Objeto {
    qint64 numero = 0;
    qint64 generacion = 0;
    std::optional<QByteArray> diccionario;
    QByteArray valor;
};

// A dictionary's entries in the order of each key's first appearance, values as raw text. A
// key set again keeps its position and takes the new value.
class EntradasPdf {
public:
    std::optional<QByteArray> valor(QByteArrayView clave) const;
    bool tiene(QByteArrayView clave) const { return valor(clave).has_value(); }
    void poner(const QByteArray& clave, const QByteArray& valor);

    const QList<QPair<QByteArray, QByteArray>>& lista() const { return lista_; }

private:
    QList<QPair<QByteArray, QByteArray>> lista_;
};

// A page of the tree with its effective media box text (its own or inherited), when there is one.
struct PaginaDelPdf {
    _Objeto pagina;
    std::optional<QByteArray> cajaDeMedios;
};

// A signature place that a page declares under its /VelarixFirma key.
struct LugarMarcado {
    _Objeto pagina;
    CajaDeFirma caja;
};

// The update that signs the file, with its two placeholders located inside it: the 45 "#" that
// hold the /ByteRange array and the "<" that opens the /Contents string.
struct _Revision {
    QByteArray bytes;
    qsizetype rango = 0;
    qsizetype contenido = 0;
};

// Object number to object; a number defined again later in the file keeps the later one.
QHash<qint64, _Objeto> _objetos(QByteArrayView texto);
// The first position at or after `posicion` that is neither blank nor inside a comment.
qsizetype _saltarBlancos(QByteArrayView texto, qsizetype posicion);
// Just after the value that starts at `posicion`.
qsizetype _finDeValor(QByteArrayView texto, qsizetype posicion);
// Just after the ")" that closes the literal string opened at `posicion`.
qsizetype _finDeTexto(QByteArrayView texto, qsizetype posicion);
// Just after the closing mark that matches the opening mark at `posicion`.
qsizetype _finDeAnidado(QByteArrayView texto, qsizetype posicion, QByteArrayView abre,
                        QByteArrayView cierra);
EntradasPdf _entradas(QByteArrayView diccionario);
// The /Type name without its "/".
std::optional<QByteArray> _tipo(QByteArrayView diccionario);

// A PDF file read for an incremental update: the object table, the last cross-reference and its
// trailer. Nothing is decoded and nothing of the file is changed.
class _Pdf {
public:
    static _Pdf leer(const QByteArray& bytes);

    qsizetype longitud = 0;
    QByteArray texto;
    QHash<qint64, _Objeto> objetos;
    qint64 desplazamientoXref = 0;
    bool xrefEsFlujo = false;
    EntradasPdf trailer;

    // "No se encontró " + frase + " en el PDF." when the number is absent or not in the table.
    const _Objeto& _objeto(std::optional<qint64> numero, const QString& frase) const;
    // The object number when the whole value is one indirect reference.
    static std::optional<qint64> _ref(QByteArrayView valor);
    // The numbers written in the value, or in the object it refers to.
    QList<double> _numeros(QByteArrayView valor) const;
    // Exactly four numbers.
    std::optional<QList<double>> _caja(QByteArrayView valor) const;
    // Appends every page under the node, in tree order, with its effective media box.
    void _paginas(const _Objeto& nodo, const std::optional<QByteArray>& heredada,
                  QList<PaginaDelPdf>& salida, int profundidad) const;
    // The places the pages mark under /VelarixFirma, in page order and then array order.
    QList<LugarMarcado> _marcados(const QList<PaginaDelPdf>& paginas) const;

    // The update that adds the signature field, its stamps and the cross-reference, with the
    // byte range and the signature value still as placeholders of `espacio` bytes.
    _Revision revision(const QDateTime& momento, const QString& razon, const QString& titular,
                       qint64 espacio, SelloVisible tipo) const;
};

// The signature room in bytes for a chain: the smallest multiple of 1024 above its size plus
// 4096.
qint64 _espacioDeFirma(const QList<QByteArray>& cadena);

// The file with one incremental update appended that signs it (CAdES detached) with a visible
// stamp in every signature place of the document, or an invisible signature when it has none.
// The input bytes are never changed. Throws PdfNoAdmitido; the certificate's, the CMS builder's
// and the signer's failures pass through.
QCoro::Task<QByteArray> firmarPdf(QByteArray pdf, const FirmanteDelAparato& firmante, QString razon,
                                  SelloVisible tipo, const Clock& reloj);

// The array value with one more reference text, and how many references it held. A value that
// refers to an array object has that object rewritten into `pendientes` and stays as it was.
struct ListaAnadida {
    QByteArray valor;
    int anteriores = 0;
};
using Pendientes = QMap<qint64, QPair<qint64, QByteArray>>;
ListaAnadida _anadirALista(const _Pdf& pdf, const std::optional<QByteArray>& valor,
                           const QByteArray& referencia, Pendientes& pendientes,
                           const QString& frase);
QByteArray _diccionario(const EntradasPdf& entradas);
// Writes the text's ISO 8859-1 bytes over `bytes` from `posicion`.
void _escribir(QByteArray& bytes, qsizetype posicion, const QString& texto);
QString _num(double valor);
// Runs of consecutive numbers in a sorted list, as (first, count).
QList<QPair<qint64, qint64>> _tramos(const QList<qint64>& numeros);
// A PDF text string in UTF-16 hexadecimal: <FEFF...>.
QString _textoPdf(const QString& texto);
// A PDF date of the local time: (D:20260305090703-05'00').
QString _fechaPdf(const QDateTime& momento);
