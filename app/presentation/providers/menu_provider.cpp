/*
 * Keeps the button menu and the material lists per option, and runs the writes against the data
 * source. A plain write goes through guardando and a material write through conMaterial: both
 * raise busy, wait for the write, reread and lower busy, and turn a caught failure into a text.
 * createOption repeats that sequence itself because it also hands back the created option. The
 * object may be destroyed while a request waits, so a QPointer taken before the first wait is
 * tested before members are touched again.
 */
#include "presentation/providers/menu_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"

#include <QPointer>

#include <utility>

namespace {

// The upload's answer is not used.
QCoro::Task<void> subirSinRespuesta(MenuRemoteDataSource& source, QByteArray bytes, QString mime,
                                    QString nombre, QString optionId) {
    // Awaiting here turns a task with a Json result into one without, the shape Escritura needs;
    // source is held by reference and must outlive the wait.
    const Json respuesta = co_await source.uploadFile(std::move(bytes), std::move(mime),
                                                      std::move(nombre), std::move(optionId));
    Q_UNUSED(respuesta);
}

}  // namespace

MenuProvider::MenuProvider(MenuRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

// The size is widened to a signed 64-bit number before the comparison; with maxOptions at 3, two
// main options leave room and three do not, and a limit of zero refuses even the first.
bool MenuProvider::puedeAnadir() const {
    return qint64(menu_.principales().size()) < menu_.maxOptions;
}

bool MenuProvider::puedeAnadirEn(const QString& optionId) const {
    return qint64(menu_.hijasDe(optionId).size()) < menu_.maxOptions;
}

std::vector<Attachment> MenuProvider::adjuntosDe(const QString& optionId) const {
    return adjuntos_.value(optionId);
}

QCoro::Task<BotMenu> MenuProvider::pedirMenu() {
    return source_.load();
}

void MenuProvider::guardarMenu(BotMenu menu) {
    menu_ = std::move(menu);
}

QCoro::Task<void> MenuProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &MenuProvider::pedirMenu, &MenuProvider::guardarMenu,
                        "No se pudo cargar el menú.");
    Q_UNUSED(error);
}

void MenuProvider::ponerBusy(bool busy) {
    busy_ = busy;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> MenuProvider::guardando(Escritura escritura) {
    // Taken before the first wait, since the write may finish after this object is gone; error
    // lives in the coroutine and can still be returned then.
    const QPointer<MenuProvider> vivo(this);
    ponerBusy(true);
    std::optional<QString> error;
    try {
        co_await escritura();
        if (vivo) {
            // A failed reload does not fail the write: it shows in the load state.
            co_await load(false);
        }
    } catch (const ApiException& e) {
        // ApiException brings its own message, which is returned as it came; other exceptions are
        // logged and replaced by a fixed sentence.
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se guardó un cambio del menú:", e);
        error = QStringLiteral("No se pudo guardar.");
    }
    if (vivo) {
        ponerBusy(false);
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::conMaterial(QString optionId,
                                                              Escritura escritura) {
    const QPointer<MenuProvider> vivo(this);
    ponerBusy(true);
    std::optional<QString> error;
    try {
        co_await escritura();
        if (vivo && !disposed()) {
            std::vector<Attachment> lista = co_await source_.attachments(optionId);
            if (vivo) {
                // insert replaces the option's old list without notifying; the ponerBusy(false)
                // below notifies at the latest, so listeners learn of the new material together
                // with the end of busy.
                adjuntos_.insert(optionId, std::move(lista));
                co_await load(false);
            }
        }
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se guardó material del menú:", e);
        error = QStringLiteral("No se pudo guardar el material.");
    }
    if (vivo) {
        ponerBusy(false);
    }
    co_return error;
}

// Rereads one option's material without raising busy. On failure the list read earlier stays in
// adjuntos_, so adjuntosDe keeps answering with it.
QCoro::Task<std::optional<QString>> MenuProvider::cargarAdjuntos(QString optionId) {
    const QPointer<MenuProvider> vivo(this);
    try {
        std::vector<Attachment> lista = co_await source_.attachments(optionId);
        if (vivo) {
            adjuntos_.insert(optionId, std::move(lista));
            notifyListeners();
        }
        co_return std::nullopt;
    } catch (const ApiException& e) {
        co_return e.message();
    } catch (const std::exception& e) {
        anotar("No se leyó material del menú:", e);
    }
    co_return QStringLiteral("No se pudo cargar el material.");
}

QCoro::Task<std::optional<QString>> MenuProvider::saveSettings(bool menuEnabled,
                                                               QString welcomeMessage) {
    const Escritura escritura = [this, menuEnabled, welcomeMessage] {
        return source_.saveSettings(menuEnabled, welcomeMessage);
    };
    std::optional<QString> error = co_await guardando(escritura);
    co_return error;
}

QCoro::Task<OpcionCreada> MenuProvider::createOption(QStringList frases, QString label,
                                                     std::optional<QString> parentId,
                                                     QString reply) {
    const QPointer<MenuProvider> vivo(this);
    ponerBusy(true);
    OpcionCreada resultado;
    try {
        const std::optional<MenuOption> creada =
            co_await source_.createOption(frases, label, parentId, reply);
        // Stored before the reload, so the created option is returned even if this object was
        // destroyed while the write waited.
        resultado.creada = creada;
        if (vivo) {
            co_await load(false);
        }
    } catch (const ApiException& e) {
        // Replacing the whole result keeps creada empty whenever error is set.
        resultado = {.creada = std::nullopt, .error = e.message()};
    } catch (const std::exception& e) {
        anotar("No se creó una opción del menú:", e);
        resultado = {.creada = std::nullopt, .error = QStringLiteral("No se pudo guardar.")};
    }
    if (vivo) {
        ponerBusy(false);
    }
    co_return resultado;
}

QCoro::Task<std::optional<QString>> MenuProvider::updateOption(MenuOption option) {
    const Escritura escritura = [this, option] {
        return source_.updateOption(option);
    };
    std::optional<QString> error = co_await guardando(escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::deleteOption(QString optionId) {
    const Escritura escritura = [this, optionId] {
        return source_.deleteOption(optionId);
    };
    std::optional<QString> error = co_await guardando(escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::mover(std::vector<MenuOption> hermanas, int desde,
                                                        int hasta) {
    // The count is made signed to compare with the int indexes; an index out of range sends
    // nothing and returns no error, and with an empty list every index is out of range.
    const int cuantas = int(hermanas.size());
    if (desde < 0 || desde >= cuantas || hasta < 0 || hasta >= cuantas) {
        co_return std::nullopt;
    }
    const MenuOption movida = hermanas[std::size_t(desde)];
    hermanas.erase(hermanas.begin() + desde);
    // hasta is the place in the finished list, not in the original: moving A from 0 to 2 in A, B,
    // C, D leaves B, C, D after the erase, and inserting at 2 gives B, C, A, D. The last index
    // becomes the end of the shortened list, which insert accepts.
    hermanas.insert(hermanas.begin() + hasta, movida);
    QStringList ids;
    for (const MenuOption& opcion : hermanas) {
        ids.append(opcion.id);
    }
    const Escritura escritura = [this, ids] {
        return source_.reorder(ids);
    };
    std::optional<QString> error = co_await guardando(escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::anadirEnlace(QString optionId, QString title,
                                                               QString url) {
    // optionId is captured for the request and passed again to conMaterial, which uses it to
    // choose the list to reread.
    const Escritura escritura = [this, optionId, title, url] {
        return source_.addLink(optionId, title, url);
    };
    std::optional<QString> error = co_await conMaterial(optionId, escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::anadirUbicacion(QString optionId, QString title,
                                                                  double latitud, double longitud) {
    const Escritura escritura = [this, optionId, title, latitud, longitud] {
        return source_.addUbicacion(optionId, title, latitud, longitud);
    };
    std::optional<QString> error = co_await conMaterial(optionId, escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::subirArchivo(QByteArray bytes, QString mime,
                                                               QString nombre, QString optionId) {
    const Escritura escritura = [this, bytes, mime, nombre, optionId] {
        return subirSinRespuesta(source_, bytes, mime, nombre, optionId);
    };
    std::optional<QString> error = co_await conMaterial(optionId, escritura);
    co_return error;
}

QCoro::Task<std::optional<QString>> MenuProvider::quitarAdjunto(QString optionId,
                                                                QString attachmentId) {
    // The data source takes attachmentId first, the reverse of this method's order; both are
    // strings, so a swap would still compile.
    const Escritura escritura = [this, optionId, attachmentId] {
        return source_.deleteAttachment(attachmentId, optionId);
    };
    std::optional<QString> error = co_await conMaterial(optionId, escritura);
    co_return error;
}
