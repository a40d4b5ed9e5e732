#pragma once

#include "data/datasources/recordatorios_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <optional>

class AppCard;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RecordatoriosProvider;
class UrlLauncher;

// A channel as the reminders name it: "WhatsApp", "Telegram", "Messenger", "Instagram",
// "el chat de la web", anything else "su canal".
QString nombreDelCanal(QStringView canal);

// Why a reminder that is not done offers neither way to send it, or only WhatsApp from the
// staff's own phone; none when nothing needs saying (a send runs or is in doubt, or the
// assistant can send it).
std::optional<QString> porQueNoSeEnvia(const ParaRecordar& item);

// The summary above the reminders: how many of `total` still have to be told.
QString resumenDeRecordatorios(int total, int sinRecordar);

// The label of the agenda's "Avisar mañana" view: "Avisar mañana (N)" while N reminders are
// still to send, else without the count.
QString etiquetaDeAvisar(int sinRecordar);

// Keeps `segmento` labelled with etiquetaDeAvisar for the holder, and loads the holder once
// without the spinner when it is still idle.
void seguirLosRecordatorios(QPushButton* segmento, RecordatoriosProvider& recordatorios);

// What a reminder's row does.
struct AccionesDeRecordatorio {
    std::function<void()> enviar;
    std::function<void()> marcarAMano;
    std::function<void()> abrirWhatsApp;
};

// One reminder as a card named "recordatorio-" + its id: the patient (with "Avisado" or
// "Avisado a mano" once done), when and with whom, the phone, and, while not done, what is
// going on and the buttons it allows. While `ocupada` (any action runs, or this one is being
// sent) its buttons are disabled and the send button reads "Enviando…".
AppCard* filaDeRecordatorio(const ParaRecordar& item, bool ocupada, AccionesDeRecordatorio acciones,
                            QWidget* parent = nullptr);

// The "Avisar mañana" view of the agenda: the patients with an appointment in the next 24
// hours and their reminders, sent through the assistant or from the staff's own WhatsApp
// (through `lanzador`; none opens nothing) and then marked by hand. It shows the holder's
// state, loads it with the spinner after its first frame while the holder is idle, and is
// pulled down to reload without it. The tab is "recordatorios"; its list
// "lista-de-recordatorios", the summary "recordatorios-resumen", and in place of the rows
// "recordatorios-cargando", "recordatorios-error" or "recordatorios-vacio".
class RecordatoriosTab : public QWidget {
    Q_OBJECT
public:
    explicit RecordatoriosTab(RecordatoriosProvider& recordatorios, UrlLauncher* lanzador = nullptr,
                              QWidget* parent = nullptr);

    QScrollArea* lista() const { return lista_; }

    QCoro::Task<void> enviar(QString id);
    QCoro::Task<void> marcarAMano(QString id);
    // Opens the chat with the reminder's text ready, then asks whether it was sent.
    QCoro::Task<void> abrirWhatsApp(QString id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pintar();
    QWidget* contenido();
    QWidget* filas();
    QCoro::Task<void> recargar();
    std::optional<ParaRecordar> item(const QString& id) const;

    RecordatoriosProvider& recordatorios_;
    QPointer<RecordatoriosProvider> vivo_;
    UrlLauncher* lanzador_;
    QScrollArea* lista_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> contenido_;
};
