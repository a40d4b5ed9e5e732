#include "core/archivos/guardar_archivo.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "interfaces/file_selector.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSaveFile>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

void escribir(const QString& camino, const QByteArray& bytes) {
    // Written beside the file and renamed over it, so a failure never leaves half a file.
    QSaveFile archivo(camino);
    const bool bien = archivo.open(QIODevice::WriteOnly) && archivo.write(bytes) == bytes.size() &&
                      archivo.flush() && ::fsync(archivo.handle()) == 0 && archivo.commit();
    if (!bien) {
        throw ErrorDeArchivo(QStringLiteral("No se pudo guardar el archivo: ") +
                             archivo.errorString());
    }
}

bool fueraDelNombre(char32_t c) {
    // Format characters include the bidirectional overrides that can show "fdp.exe" as "exe.pdf".
    const QChar::Category categoria = QChar::category(c);
    return categoria == QChar::Other_Control || categoria == QChar::Other_Format ||
           categoria == QChar::Other_Surrogate || categoria == QChar::Other_NotAssigned ||
           categoria == QChar::Separator_Line || categoria == QChar::Separator_Paragraph ||
           (c < 0x80 && std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos);
}

bool enLosBordes(QChar c) {
    return c == u'.' || c.isSpace();
}

// Cut to `maximo` bytes of UTF-8 without splitting a character, keeping the ending after the
// last dot when it is short.
QString recortar(const QString& nombre, qsizetype maximo) {
    if (nombre.toUtf8().size() <= maximo) {
        return nombre;
    }
    const qsizetype punto = nombre.lastIndexOf(u'.');
    const QString final = punto > 0 && nombre.size() - punto <= 16 ? nombre.mid(punto) : QString();
    QString base = nombre.left(nombre.size() - final.size());
    while (!base.isEmpty() && (base + final).toUtf8().size() > maximo) {
        base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
    }
    return base + final;
}

}  // namespace

QString GuardarArchivo::nombreSeguro(const QString& sugerido, const QString& extension) {
    const qsizetype barra = std::max(sugerido.lastIndexOf(u'/'), sugerido.lastIndexOf(u'\\'));
    QString nombre;
    for (const char32_t c : QStringView(sugerido).mid(barra + 1).toUcs4()) {
        if (!fueraDelNombre(c)) {
            nombre.append(QChar::fromUcs4(c));
        }
    }
    qsizetype desde = 0;
    qsizetype hasta = nombre.size();
    while (desde < hasta && enLosBordes(nombre.at(desde))) {
        ++desde;
    }
    while (hasta > desde && enLosBordes(nombre.at(hasta - 1))) {
        --hasta;
    }
    nombre = nombre.mid(desde, hasta - desde);
    if (nombre.isEmpty()) {
        nombre = QStringLiteral("documento");
    }
    // Whatever ending the suggestion brought (".exe", ".lnk"), the file gets the one saved.
    if (const QString final = u'.' + extension;
        !extension.isEmpty() && !nombre.endsWith(final, Qt::CaseInsensitive)) {
        nombre += final;
    }
    return recortar(nombre, 255);
}

QCoro::Task<bool> GuardarArchivo::guardar(QByteArray bytes, QString extension,
                                          QString nombreSugerido, QString titulo) const {
    auto promesa = std::make_shared<QPromise<std::optional<QString>>>();
    promesa->start();
    const QFuture<std::optional<QString>> respuesta = promesa->future();
    // The dialog asks before replacing an existing file.
    const FileSelector::SaveRequest pedido{
        .title = titulo,
        .suggestedName = nombreSeguro(nombreSugerido, extension),
        .nameFilters = ElegirArchivo::filtros({extension}, extension.toUpper())};
    selector_.saveFile(pedido, [promesa](const std::optional<QString>& camino) {
        promesa->addResult(camino);
        promesa->finish();
    });
    const std::optional<QString> camino = co_await respuesta;
    if (!camino) {
        co_return false;
    }
    escribir(*camino, bytes);
    co_return true;
}
