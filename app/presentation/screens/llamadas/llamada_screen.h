#pragma once

#include "presentation/providers/llamada_en_curso.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class BotonDeLlamada;

// The page on which a staff member talks with a customer who called on WhatsApp: it answers
// the call as soon as it is made (through its LlamadaEnCurso), shows the name and the running
// time with the mute and hang-up buttons, and, once the call has ended, offers to open the
// customer's conversation. Before the end, leaving asks whether to hang up; closing the page
// before the end hangs up.
class LlamadaScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the customer's conversation in the inbox.
    using AbrirChat = std::function<void(QString conversationId)>;

    LlamadaScreen(LlamadaEnCurso::Servicios servicios, QString id, std::optional<QString> nombre,
                  AbrirChat abrirChat, QWidget* parent = nullptr);
    ~LlamadaScreen() override;

    // Lays the page over every page of the application view that holds `contexto` (above the
    // frame and every page laid on it), named "llamada:" + the id; completes once it closes.
    static QCoro::Task<> abrir(QWidget* contexto, LlamadaEnCurso::Servicios servicios, QString id,
                               std::optional<QString> nombre, AbrirChat abrirChat);

    LlamadaEnCurso& llamada() const { return *llamada_; }

    // Leaving: at once after the end; before it, only once the user chose to hang up.
    QCoro::Task<> salir();
    // Closes the page; the call hangs up if it had not ended.
    void cerrar();

Q_SIGNALS:
    void cerrada();

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void actualizar();
    QCoro::Task<> confirmarSalida_();
    void abrirElChat();

    LlamadaEnCurso* llamada_;
    AbrirChat abrirChat_;
    QPushButton* volver_;
    QLabel* nombre_;
    QLabel* estado_;
    QWidget* botones_;
    BotonDeLlamada* silencio_;
    BotonDeLlamada* colgar_;
    QWidget* alTerminar_;
    QPushButton* abrirElChat_;
    // Completes abrir(): called on closing, or dropped with the page.
    std::function<void(bool)> alCerrar_;
    bool cerrando_ = false;
    bool preguntando_ = false;
};
