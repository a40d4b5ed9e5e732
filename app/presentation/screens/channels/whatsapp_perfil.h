#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

class ApiClient;
class FileSelector;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;

// The card of the connected WhatsApp number's business profile: a preview of what a customer
// sees on opening the chat, and under it an editor of the texts, the links and the category.
// It reads the profile once, when it is made, and stays hidden while that read runs and for
// good when it fails. Edits stay in the card until "Guardar"; a new photo goes up at once.
// The display name and the number are only shown: Meta changes them on request.
class PerfilWhatsApp : public QWidget {
    Q_OBJECT
public:
    // Meta's limit for a profile photo.
    static constexpr qint64 kFotoMaxima = 5 * 1024 * 1024;

    struct Rubro {
        QString id;
        QString nombre;
        bool operator==(const Rubro&) const = default;
    };

    // Without a file selector the photo cannot be changed.
    PerfilWhatsApp(ApiClient& api, FileSelector* selector,
                   QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    // The first read succeeded.
    bool disponible() const { return disponible_; }
    bool editando() const { return editando_; }
    bool guardando() const { return guardando_; }
    bool subiendo() const { return subiendo_; }
    const std::optional<QString>& error() const { return error_; }
    const std::vector<Rubro>& rubros() const { return rubros_; }
    const std::optional<QString>& rubroElegido() const { return rubro_; }
    // The picture the preview's circle shows; null while it shows the shop front.
    const QImage& foto() const { return foto_; }

Q_SIGNALS:
    // The first read ended, well or not.
    void cargado();

private:
    // A profile answer: every field, or (`soloFoto`) only what a photo upload changes, so that
    // what is being typed stays.
    void volcar(const Json& respuesta, bool soloFoto);
    QCoro::Task<void> cargar();
    QCoro::Task<void> guardar();
    QCoro::Task<void> cambiarFoto();
    QCoro::Task<void> traerFoto(QUrl url, int turno);
    // Where the photo may be fetched from: over https, or from the server's own origin.
    std::optional<QUrl> direccionDeFoto() const;
    // The preview, the warning and the buttons as the state and the typed texts are now.
    void refrescar();
    void pintarFoto();

    QWidget* construirVistazo(QWidget* padre);
    QWidget* construirEditor(QWidget* padre);

    ApiClient& api_;
    FileSelector* selector_;
    // Photos go through a client of their own: no token, no offline copy.
    QNetworkAccessManager* red_;

    std::vector<Rubro> rubros_;
    std::optional<QString> rubro_;
    std::optional<QString> fotoUrl_;
    std::optional<QString> nombre_;
    std::optional<QString> numero_;
    bool cargando_ = true;
    bool guardando_ = false;
    bool subiendo_ = false;
    bool eligiendo_ = false;
    bool editando_ = false;
    std::optional<QString> error_;
    bool disponible_ = false;
    QImage foto_;
    // The address last asked for; only the newest one's answer is shown.
    std::optional<QUrl> fotoPedida_;
    int turnoDeFoto_ = 0;

    QPushButton* alternar_ = nullptr;
    QLabel* circulo_ = nullptr;
    QAbstractButton* camara_ = nullptr;
    QLabel* nombreVisto_ = nullptr;
    QLabel* numeroVisto_ = nullptr;
    QLabel* lemaVisto_ = nullptr;
    QWidget* lineaDescripcion_ = nullptr;
    QLabel* descripcionVista_ = nullptr;
    QWidget* lineaDireccion_ = nullptr;
    QLabel* direccionVista_ = nullptr;
    QWidget* aviso_ = nullptr;
    QLabel* errorFuera_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* lema_ = nullptr;
    QPlainTextEdit* descripcion_ = nullptr;
    QPlainTextEdit* direccion_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QLineEdit* web_ = nullptr;
    QLineEdit* otroEnlace_ = nullptr;
    QComboBox* listaDeRubros_ = nullptr;
    QLabel* errorDentro_ = nullptr;
    QPushButton* guardar_ = nullptr;
};
