#pragma once

#include "domain/entities/cliente.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Clock;
class ClientProvider;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SelectorDePerfil;

// A business's public identifier made from its name: lower case, Spanish accents and ñ
// plain, every run of other characters one "-", none at either end.
QString aSlug(const QString& nombre);

// The grey explanation of a business profile under its chooser.
QString explicacionDelPerfil(const QString& perfil);

// The new-client form: name, the owner's e-mail, the slug that follows the name until it is
// typed by hand, the profile and the notes, checked only when "Crear cliente" is pressed.
class ClientForm : public QWidget {
    Q_OBJECT
public:
    // `lista` is the screen that opened the form: when the form is gone by the time the
    // business is created, the credentials show over it.
    ClientForm(ClientProvider& clientes, Clock& reloj, QWidget* lista, QWidget* parent = nullptr);

    QLineEdit* nombre() const { return nombre_; }
    QLineEdit* correo() const { return correo_; }
    QLineEdit* slug() const { return slug_; }

private:
    void refrescar();
    void alCambiarElNombre(const QString& texto);
    bool validar();
    void guardar();

    ClientProvider& clientes_;
    Clock& reloj_;
    QPointer<QWidget> lista_;
    QString perfil_ = QStringLiteral("general");
    bool slugAMano_ = false;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QLineEdit* slug_ = nullptr;
    QPlainTextEdit* notas_ = nullptr;
    QLabel* errorNombre_ = nullptr;
    QLabel* errorCorreo_ = nullptr;
    QLabel* errorSlug_ = nullptr;
    SelectorDePerfil* selector_ = nullptr;
    QLabel* explicacion_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* crear_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

// Opens the form over `contexto` (the client list): a dialog at most 520 × 720, a bottom sheet
// 92 % high below 700 px. True once a business was created, false after the cross or
// "Cancelar", none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showClientFormSheet(QWidget* contexto, ClientProvider& clientes,
                                                     Clock& reloj);

// The credentials of a business just created, shown once: the panel's e-mail and the owner's
// password, the website tag and the CORS note. Ends when "Ya lo he guardado" closes it.
QCoro::Task<void> mostrarCredenciales(QWidget* contexto, NewClient nuevo, Clock& reloj);
