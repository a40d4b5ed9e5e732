#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class ApiClient;
class AppCard;
class FilaQueSeParte;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The two WhatsApp message templates that need Meta's approval, each a card that talks to the
// server itself. Meta's review state is one of "APPROVED", "PENDING", "REJECTED" and "PAUSED";
// any other value reads as no state. A creation answer whose state or reason is there but is
// not a text is a failure of its own, reported with the card's fixed sentence.

// Meta's view of a template, as the server reports it.
struct PlantillaEnMeta {
    // The server can create the template in the business's Meta account now.
    bool puedeCrearse = false;
    std::optional<QString> estado;
    // Meta's reason for a rejection.
    std::optional<QString> motivo;
};

// The appointment-reminder template of a medical business: the server creates it in the
// business's Meta account from the text it suggests, or the business types the name, language
// and category of one it already has. Reads the template list and then Meta's state once it is
// first shown; Meta's state again on "Comprobar" and after a manual save.
class PlantillasWhatsApp : public QWidget {
    Q_OBJECT
public:
    // Over the application's client.
    explicit PlantillasWhatsApp(ApiClient& api, QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    bool guardando() const { return guardando_; }
    bool creando() const { return creando_; }
    // The server holds a reminder template for the business.
    bool guardada() const { return guardada_; }
    const std::optional<QString>& estado() const { return meta_.estado; }

Q_SIGNALS:
    // A read of Meta's state ended, well or not.
    void mirada();

private:
    QCoro::Task<void> empezar();
    QCoro::Task<void> cargar();
    void tomarLista(const Json& respuesta);
    QCoro::Task<void> mirarEnMeta();
    QCoro::Task<void> crearla();
    QCoro::Task<void> guardar();
    QCoro::Task<void> quitar();
    void construir();
    void mostrar();

    ApiClient& api_;
    QString nombre_;
    QString idioma_ = QStringLiteral("es");
    QString categoria_ = QStringLiteral("utility");
    bool cargando_ = true;
    bool guardando_ = false;
    bool creando_ = false;
    bool guardada_ = false;
    bool aMano_ = false;
    std::optional<QString> error_;
    QString sugerido_;
    QStringList huecos_;
    PlantillaEnMeta meta_;

    AppCard* cargandoTarjeta_ = nullptr;
    AppCard* tarjeta_ = nullptr;
    QWidget* chip_ = nullptr;
    QWidget* sugerida_ = nullptr;
    QLabel* sugeridoTexto_ = nullptr;
    QLabel* huecosTexto_ = nullptr;
    QWidget* rechazo_ = nullptr;
    QLabel* rechazoTexto_ = nullptr;
    QLabel* errorTexto_ = nullptr;
    QWidget* aprobada_ = nullptr;
    QWidget* enRevision_ = nullptr;
    QWidget* paraCrear_ = nullptr;
    QPushButton* crear_ = nullptr;
    QWidget* faltaCuenta_ = nullptr;
    QPushButton* alternar_ = nullptr;
    QWidget* formulario_ = nullptr;
    QLineEdit* nombreCampo_ = nullptr;
    QLineEdit* idiomaCampo_ = nullptr;
    QComboBox* categoriaCampo_ = nullptr;
    QWidget* avisoMarketing_ = nullptr;
    QPushButton* quitar_ = nullptr;
    QPushButton* guardar_ = nullptr;
};

// The greeting template with which the inbox writes first to someone outside WhatsApp's
// 24-hour window. Its text is the server's; the card shows whether Meta has it and lets the
// server create it there. Checks once when first shown and again on "Volver a mirar".
class PlantillaContacto : public QWidget {
    Q_OBJECT
public:
    // Over the application's client.
    explicit PlantillaContacto(ApiClient& api, QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    bool creando() const { return creando_; }
    const std::optional<QString>& estado() const { return meta_.estado; }

Q_SIGNALS:
    // A check ended, well or not.
    void mirada();

private:
    QCoro::Task<void> mirar();
    QCoro::Task<void> crear();
    void construir();
    void ponerBotones(bool conCrear);
    void mostrar();

    ApiClient& api_;
    bool cargando_ = true;
    bool creando_ = false;
    QString texto_;
    PlantillaEnMeta meta_;
    std::optional<QString> error_;

    QWidget* chip_ = nullptr;
    QProgressBar* progreso_ = nullptr;
    QWidget* contenido_ = nullptr;
    QWidget* caja_ = nullptr;
    QLabel* textoPlantilla_ = nullptr;
    QLabel* rechazo_ = nullptr;
    QLabel* errorTexto_ = nullptr;
    FilaQueSeParte* botones_ = nullptr;
    std::optional<bool> conCrear_;
    QPushButton* crear_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QWidget* faltaWaba_ = nullptr;
};
