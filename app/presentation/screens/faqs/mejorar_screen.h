#pragma once

#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApiClient;
class AppRouter;
class FaqProvider;
class QVBoxLayout;

// What the fill dialog hands back: the trimmed text and the addresses, each with a scheme.
struct PedidoDeRelleno {
    QString texto;
    QStringList urls;
};

// The fill dialog's rule: the addresses split at blanks, line breaks and commas, "https://"
// before any that does not start with "http"; the error line's text, or the request.
struct RellenoRevisado {
    std::optional<QString> error;
    PedidoDeRelleno pedido;
};
RellenoRevisado revisarRelleno(const QString& direcciones, const QString& texto);

// One row of the weekly review: a topic or an unanswered message.
struct FilaDeRevision {
    QString detalle;
    QString pregunta;
    qint64 veces = 1;
};
// The rows of a review's "resultado": its topics, else its unanswered messages; at most 20.
std::vector<FilaDeRevision> filasDeRevision(const Json& resultado);
// "Del 7/12 al 13/12: 48 conversaciones, 6 mensajes sin respuesta, 2 que no llegaron."
QString notaDeRevision(const Json& resultado);

// The "Mejorar" tab: starts the server's improvement agents, follows each job until it ends,
// and shows the weekly review and the proposals waiting for approval. It talks to the server
// directly; a change reloads the knowledge base's list quietly.
class MejorarScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSondeo{3000};

    MejorarScreen(ApiClient& api, FaqProvider& faqs, AppRouter& router, Clock& reloj,
                  QWidget* parent = nullptr);
    ~MejorarScreen() override;

    QCoro::Task<void> cargar();
    QCoro::Task<void> rellenar();
    QCoro::Task<void> generarRevision();
    QCoro::Task<void> crearRespuesta(QString pregunta);
    QCoro::Task<void> aprobar(Json propuesta);
    QCoro::Task<void> editar(Json propuesta);
    QCoro::Task<void> borrar(Json propuesta);
    // How many jobs are followed now.
    int seguidos() const { return int(sondeos_.size()); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Follows the job `id` with a poll of its own until it ends; `alTerminar` runs once.
    void seguir(const QString& id, std::function<void(const Json&)> alTerminar);
    QCoro::Task<void> leerTrabajo(QString id);
    void terminarRelleno(const Json& trabajo);
    void terminarRevision(const Json& trabajo);
    QCoro::Task<void> verNotas(QString notas);
    // A write of a proposal without a body, to "/api/admin/faqs/" + id (+ "/" + accion when
    // given); its failure shown. True when it went through.
    QCoro::Task<bool> escribir(QString metodo, QString id, QString accion);
    // The knowledge base's list quietly, then this screen.
    QCoro::Task<void> recargarTodo();
    // The job id of a start answer; "Respuesta inesperada" without one.
    static QString idDeTrabajo(const Json& respuesta);

    void pintar();
    QWidget* tarjetaRellenar();
    QWidget* tarjetaRevision();
    QWidget* tarjetaPropuestas();

    ApiClient& api_;
    QPointer<FaqProvider> faqs_;
    QPointer<AppRouter> router_;
    Clock& reloj_;
    bool cargaPedida_ = false;
    bool cargando_ = true;
    std::optional<QString> error_;
    bool conIa_ = false;
    std::vector<Json> propuestas_;
    std::optional<Json> ultima_;
    bool generando_ = false;
    bool leyendo_ = false;
    // One poll per job followed, and what each does once its job ends.
    QHash<QString, std::shared_ptr<TimerHandle>> sondeos_;
    QHash<QString, std::function<void(const Json&)>> alTerminar_;
    QSet<QString> terminados_;
    QVBoxLayout* columna_ = nullptr;
    QWidget* vista_ = nullptr;
};
