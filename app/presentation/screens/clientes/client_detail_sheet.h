#pragma once

#include "domain/entities/cliente.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ApiClient;
class AuthProvider;
class Clock;
class ClientProvider;
class PreciosProvider;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class SwitchRow;

// What the client sheet works with. Without `api` the supervisor section has no list.
struct ServiciosDeLaFicha {
    ClientProvider& clientes;
    PreciosProvider& precios;
    AuthProvider& auth;
    Clock& reloj;
    ApiClient* api = nullptr;
    // Goes to a route of the panel ("/dashboard" after a support visit).
    std::function<void(const QString&)> irA{};
};

// A day as the sheet writes it: "5 de marzo de 2024", in local time.
QString fechaDeLaFicha(const QDateTime& instante);

// The three lines a business pastes into its web site for its chat: the server's script, the
// server and the business's slug as attributes, & < > and " escaped in both.
QString fragmentoDeInsercion(const QString& base, const QString& slug);

// The text in a shaded box named `clave` with its copy button; a clock makes it a secret,
// cleared from the clipboard a minute after it was copied.
QFrame* copiableDeLaFicha(const QString& texto, const QString& clave, QWidget* parent,
                          Clock* secreto = nullptr);

// Everything the operator controls of one client business: its figures, its chat snippet, the
// settings that change at once, and its record (name, e-mail, notes, active), which goes only
// with "Guardar". The sheet keeps showing the business as opened plus the changes made in it.
class ClientDetail : public QWidget {
    Q_OBJECT
public:
    ClientDetail(ServiciosDeLaFicha servicios, Client cliente, bool movil,
                 QWidget* parent = nullptr);

    bool guardado() const { return guardado_; }
    bool activo() const { return activo_; }

private:
    QWidget* cabecera();
    QWidget* cuerpo();
    QWidget* barra(bool movil);
    void refrescar();
    void terminar();
    QCoro::Task<void> confirmarDesactivar();
    QCoro::Task<void> guardar();
    QCoro::Task<void> restablecerContrasena();
    QCoro::Task<void> entrarEnElCliente();

    ServiciosDeLaFicha servicios_;
    Client cliente_;
    bool activo_;
    bool guardado_ = false;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QPlainTextEdit* notas_ = nullptr;
    SwitchRow* activoFila_ = nullptr;
    QLabel* pendiente_ = nullptr;
    QPushButton* desactivar_ = nullptr;
    QPushButton* activar_ = nullptr;
    QPushButton* contrasena_ = nullptr;
    QPushButton* verPanel_ = nullptr;
    QPushButton* cerrar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    bool volviendo_ = false;
};

// Opens the sheet of `cliente` over `contexto`: a bottom sheet 92 % high below 700 px of
// width, else a dialog at most 560 × 760. True once the record was saved, false after "Cerrar"
// or the cross without saving, none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showClientDetailSheet(QWidget* contexto,
                                                       ServiciosDeLaFicha servicios,
                                                       Client cliente);
