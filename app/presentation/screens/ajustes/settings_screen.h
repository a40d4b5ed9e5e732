#pragma once

#include "domain/entities/admin_user.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class AppRouter;
class AuthProvider;
class PilaDePaginas;
class PrivacidadProvider;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class UrlLauncher;

// One titled section of the settings and the views it hosts, in order, by name.
struct ParteDeAjustes {
    QString titulo;
    QStringList vistas;

    bool operator==(const ParteDeAjustes&) const = default;
};

// The sections a user sees: the business's bot, inbox and calls for everyone of a business
// but a doctor, the personal-data erasure for an owner or administrator, the app and the
// connection always.
std::vector<ParteDeAjustes> partesDeAjustes(const std::optional<AdminUser>& usuario);

// The index of the business-wide settings: the sections of the user's role, the banner to the
// own account screen and, on wide windows, an index of the sections beside them. Built anew on
// every notification of the session holder.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoDelIndice = 1000;

    // The erasure holder is read from the session only when the erasure screen opens; without
    // a launcher the download link cannot be opened.
    SettingsScreen(AuthProvider& auth, AppRouter& router,
                   std::function<PrivacidadProvider&()> privacidad, UrlLauncher* lanzador,
                   VistasAjenas vistas = {}, QWidget* parent = nullptr);

    // The section last chosen in the index, or the first one when none was.
    QString elegida() const;
    // Scrolls to the section's heading when it is built; nothing otherwise.
    void ir(const QString& titulo);
    PilaDePaginas* pila() const { return pila_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void construir();
    void pintarIndice();
    QWidget* vista(const QString& nombre, QWidget* parent);
    QWidget* datosPersonales(QWidget* parent);
    QWidget* appDelMovil(QWidget* parent);
    QWidget* conexion(QWidget* parent);

    AuthProvider& auth_;
    AppRouter& router_;
    std::function<PrivacidadProvider&()> privacidad_;
    UrlLauncher* lanzador_;
    // The cards of the bot, the inbox, the calls and the updates.
    VistasAjenas vistas_;
    PilaDePaginas* pila_ = nullptr;
    QWidget* indice_ = nullptr;
    QVBoxLayout* entradas_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QPointer<QWidget> contenido_;
    std::vector<ParteDeAjustes> partes_;
    QHash<QString, QPointer<QLabel>> cabeceras_;
    std::optional<QString> elegida_;
};
