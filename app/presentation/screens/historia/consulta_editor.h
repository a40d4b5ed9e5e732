#pragma once

#include "domain/entities/consulta_clinica.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/guardado_de_borrador.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CandadoProvider;
class Clock;
class FieldErrors;
class FileSelector;
class FranjaDeAlergias;
class HistoriaRemoteDataSource;
class ListaDeDiagnosticos;
class PlanNutricional;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QToolButton;
class QVBoxLayout;
class SeccionPediatrica;
class SeccionPsicologica;
class SignosVitales;
class TituloRecortado;
class ValoracionNutricional;

// What the patient's file hands the consultation editor.
struct AperturaDeConsulta {
    HistoriaRemoteDataSource& datos;
    Clock& reloj;
    // The desktop's file dialogs, for saving a PDF shown by the editor; none offers no saving.
    FileSelector* selector = nullptr;
    // The device lock and the preferences, handed to a prescription for this device's signature.
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
    HcConsulta consulta{};
    // The patient's active allergies and the file's allergy status, for the strip.
    std::vector<HcAlergia> alergias{};
    QString alergiasEstado{};
    // Opens the patient-data form; true when it saved.
    std::function<QCoro::Task<bool>()> completarPaciente{};
    std::optional<int> edad{};
    // The signed-in user wrote the consultation.
    bool esMia = false;
    std::optional<QString> fechaNacimiento{};
    QString nombre{};
    QString pacienteId{};
    std::optional<QString> sexo{};
};

// Which optional sections a consultation shows. Each only ever turns on while the editor is
// open.
struct SeccionesDeConsulta {
    bool nutricion = false;
    bool psicologia = false;
    bool pediatria = false;

    bool operator==(const SeccionesDeConsulta&) const = default;
};

// The sections a consultation opens with: those that hold data, those of its speciality, and
// growth for a patient known to be under 10.
SeccionesDeConsulta seccionesAlAbrir(const HcConsulta& consulta, std::optional<int> edad);
// `actuales` with nutrition and growth switched on for a doctor of those specialities (growth
// only for a patient under 19 or of unknown age); psychology is left to its add button.
SeccionesDeConsulta seccionesDelMedico(SeccionesDeConsulta actuales, const MisDatosReceta& datos,
                                       std::optional<int> edad);
// Growth may be added for a patient under 19 or of unknown age.
bool puedeTenerPediatria(std::optional<int> edad);
// The nutrition assessment is the full one rather than the basic one.
bool valoracionEntera(const HcConsulta& consulta, const std::optional<MisDatosReceta>& datos);

// "7 de marzo de 2026, 14:05".
QString fechaDeConsulta(const QDateTime& fecha);

// The line under the patient's name: "Finalizada el …" (with its offline note), "Borrador · "
// and the save state, or "Borrador de <autor> · solo lectura".
QString lineaDeEstadoDeConsulta(const HcConsulta& consulta, bool editable, EstadoDeGuardado estado);

// The line over the sections: the professional, the speciality and when it was opened.
QString lineaDeAutoria(const HcConsulta& consulta);

// An addendum's heading: "motivo — autor, fecha" with its offline note.
QString encabezadoDeAdenda(const HcAdenda& adenda);

// The full-window page on which a doctor writes one consultation: the nine sections, the vital
// signs, the ICD-10 diagnoses and the sections of the speciality and the patient. A draft of
// one's own saves itself two seconds after the last edit, against the consultation's revision;
// another professional's draft and every finalised consultation are read-only. The page never
// closes silently with something unsaved, and after a 409 it saves nothing more.
//
// Keys: "consulta-editor"; "consulta-cerrar", "consulta-titulo", "consulta-estado";
// "consulta-recetar", "consulta-descartar", "consulta-finalizar", "consulta-adenda";
// "consulta-error", "consulta-autoria"; the sections "consulta-" + key (fields, or the
// read-only text); the places of growth and psychology "consulta-lugar-pediatria" and
// "consulta-lugar-psicologia";
// "consulta-anadir-nutricion", "consulta-anadir-pediatria", "consulta-anadir-psicologia";
// "consulta-adendas" with "consulta-adenda-" + index.
class EditorDeConsulta : public QWidget {
    Q_OBJECT
public:
    explicit EditorDeConsulta(AperturaDeConsulta apertura, QWidget* parent = nullptr);
    ~EditorDeConsulta() override;

    bool editable() const { return editable_; }
    bool ocupado() const { return ocupado_; }
    bool bloqueada() const;
    bool hayCambios() const;
    qint64 revision() const;
    EstadoDeGuardado estado() const;
    const std::optional<MisDatosReceta>& misDatos() const { return misDatos_; }
    const SeccionesDeConsulta& secciones() const { return secciones_; }
    GuardadoDeBorrador* guardado() const { return guardado_; }

    // Saves now; true when everything typed so far is saved.
    QCoro::Task<bool> guardar();
    // The close button's leaving: saves what is pending, asks before losing text, then ends
    // the page.
    QCoro::Task<void> salir();
    // Whether a dismissal may close the page now, and with which result.
    std::optional<bool> puedeCerrar() const;

    // The top bar's actions. Finalising asks, saves, then closes the draft on the server (what
    // the national form still lacks is explained in a dialog); discarding asks and withdraws
    // the draft without sending what is unsaved; an addendum is appended to a finalised one;
    // prescribing (for a doctor who may) saves a draft first, starts a prescription of this
    // consultation and opens it over the editor.
    QCoro::Task<void> finalizar();
    QCoro::Task<void> descartar();
    QCoro::Task<void> adenda();
    QCoro::Task<void> recetar();

private:
    void construir();
    QWidget* barraSuperior();
    QWidget* seccionDeTexto(const SeccionDeConsulta& seccion, QWidget* parent);
    void ponerNutricion();
    void ponerLugares();
    void ponerBotonesDeAnadir();
    void ponerAdendas();
    void redibujar();
    void ponerOcupado(bool ocupado);
    void tecleo();
    QCoro::Task<void> cargarMisDatos();
    // The dialog of what the national form still lacks, with its shortcuts.
    QCoro::Task<void> loQueFalta(FieldErrors errores);
    QCoro::Task<void> pdfDelPlan();
    QCoro::Task<qint64> enviar(qint64 revision);

    // The values a save sends.
    QMap<QString, QString> valoresDeNutricion() const;

    HistoriaRemoteDataSource& datos_;
    Clock& reloj_;
    FileSelector* selector_;
    CandadoProvider* candado_;
    QSettings* preferencias_;
    HcConsulta consulta_;
    std::vector<HcAlergia> alergias_;
    QString alergiasEstado_;
    std::function<QCoro::Task<bool>()> completarPaciente_;
    std::optional<int> edad_;
    std::optional<QString> fechaNacimiento_;
    QString nombre_;
    QString pacienteId_;
    std::optional<QString> sexo_;
    bool editable_ = false;

    QMap<QString, QString> textos_;
    QMap<QString, QString> signos_;
    QString signosIncompletos_;
    QMap<QString, QString> nutri_;
    std::optional<QString> actividad_;
    std::optional<QString> objetivo_;
    QMap<QString, QString> planNutri_;
    QMap<QString, QString> psicologia_;
    QMap<QString, QString> pediatria_;
    std::optional<QString> notaPrivada_;
    std::vector<HcDiagnostico> diagnosticos_;
    SeccionesDeConsulta secciones_;
    std::optional<MisDatosReceta> misDatos_;
    std::vector<HcAdenda> adendas_;
    bool ocupado_ = false;
    // Something changed besides the saves (an addendum, the patient's data).
    bool cambios_ = false;

    GuardadoDeBorrador* guardado_ = nullptr;

    QLabel* estado_ = nullptr;
    TituloRecortado* titulo_ = nullptr;
    QToolButton* recetar_ = nullptr;
    QToolButton* descartar_ = nullptr;
    QPushButton* finalizar_ = nullptr;
    QLabel* error_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QList<QPlainTextEdit*> camposDeTexto_;
    SignosVitales* signosVista_ = nullptr;
    QWidget* lugarNutricion_ = nullptr;
    QPointer<ValoracionNutricional> nutricionVista_;
    // The shown assessment is the basic one.
    std::optional<bool> nutricionBasica_;
    QPointer<PlanNutricional> planVista_;
    QWidget* lugarPediatria_ = nullptr;
    SeccionPediatrica* pediatriaVista_ = nullptr;
    QWidget* lugarPsicologia_ = nullptr;
    SeccionPsicologica* psicologiaVista_ = nullptr;
    QWidget* anadir_ = nullptr;
    ListaDeDiagnosticos* diagnosticosVista_ = nullptr;
    QWidget* adendasVista_ = nullptr;
    QVBoxLayout* listaDeAdendas_ = nullptr;
};

// Opens the consultation over the whole window of `contexto` and completes once the page is
// closed: true when something was saved or changed while it was open (the file then reloads).
QCoro::Task<bool> abrirConsulta(QWidget* contexto, AperturaDeConsulta apertura);
