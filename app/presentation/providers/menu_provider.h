#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What creating an option gives: the option (under its client id when queued), or the text of
// the failure.
struct OpcionCreada {
    std::optional<MenuOption> creada{};
    std::optional<QString> error{};
};

// The button menu of one business session for the menu screens: the menu, its material lists
// by option and the writes, each followed by a quiet reload (served from the patched stored
// copy when the write was queued). Writes answer with an error text or none; `busy` is set
// while one runs.
class MenuProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit MenuProvider(MenuRemoteDataSource& source, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    bool busy() const { return busy_; }
    const BotMenu& menu() const { return menu_; }
    // A copy of the menu's options, in order.
    std::vector<MenuOption> options() const { return menu_.options; }
    // Fewer main options (hidden ones counted) than the menu allows.
    bool puedeAnadir() const;
    bool puedeAnadirEn(const QString& optionId) const;
    // The option's material as last read; empty when never read.
    std::vector<Attachment> adjuntosDe(const QString& optionId) const;

    // Failures end in error(): the server's message, or "No se pudo cargar el menú.".
    QCoro::Task<void> load(bool showSpinner = true);
    QCoro::Task<std::optional<QString>> cargarAdjuntos(QString optionId);
    QCoro::Task<std::optional<QString>> saveSettings(bool menuEnabled, QString welcomeMessage);
    QCoro::Task<OpcionCreada> createOption(QStringList frases, QString label,
                                           std::optional<QString> parentId, QString reply);
    QCoro::Task<std::optional<QString>> updateOption(MenuOption option);
    QCoro::Task<std::optional<QString>> deleteOption(QString optionId);
    // Moves the sibling at `desde` to `hasta` and sends the siblings' new order; nothing for
    // an index outside the list.
    QCoro::Task<std::optional<QString>> mover(std::vector<MenuOption> hermanas, int desde,
                                              int hasta);
    QCoro::Task<std::optional<QString>> anadirEnlace(QString optionId, QString title, QString url);
    QCoro::Task<std::optional<QString>> anadirUbicacion(QString optionId, QString title,
                                                        double latitud, double longitud);
    QCoro::Task<std::optional<QString>> subirArchivo(QByteArray bytes, QString mime, QString nombre,
                                                     QString optionId);
    QCoro::Task<std::optional<QString>> quitarAdjunto(QString optionId, QString attachmentId);

private:
    using Escritura = std::function<QCoro::Task<void>()>;

    QCoro::Task<BotMenu> pedirMenu();
    void guardarMenu(BotMenu menu);
    void ponerBusy(bool busy);
    // The write, then a quiet reload.
    QCoro::Task<std::optional<QString>> guardando(Escritura escritura);
    // The write, then the option's material and a quiet reload.
    QCoro::Task<std::optional<QString>> conMaterial(QString optionId, Escritura escritura);

    MenuRemoteDataSource& source_;
    BotMenu menu_;
    bool busy_ = false;
    QHash<QString, std::vector<Attachment>> adjuntos_;
};
