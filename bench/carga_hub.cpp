// Load generator for tamsel-hub: plays N sites against running hubs with the agent's own
// protocol and rhythm, and checks at the end that every record reached its addressee
// exactly once.
//
//   bench_carga_hub --hub 127.0.0.1:8080 [--hub 127.0.0.1:8081] --sites 1000 --seconds 60
//
// Each site ticks every 800 ms and runs the agent's cycle of three ticks: fetch, send, apply
// (the apply tick makes no request). Every request is one HTTP/1.0 POST on a new connection,
// answered and closed by the hub; a tick that falls while the site's request is still open
// is skipped, as the agent skips it. Requests go to the hubs in turn, as a balancer would
// hand them out. During the load phase a site queues, once per cycle, with small
// probability an order of 1 to 100 records for another site (most cycles queue nothing, so
// most fetches come back empty) and now and then a record for the central server. Every
// received record is acknowledged in the next send. After the load phase the sites stop
// writing and go on until everything is delivered and acknowledged (or --drain-seconds pass).
//
// Reported: requests per second, latency p50/p99/max (connection to close), records relayed
// per second, the generator's own CPU time, errors, and the exactly-once check: records never
// delivered, delivered under two hub ids, delivered again after the hub accepted their
// acknowledgement, or delivered to the wrong site. The exit status is 0 only when the check passes and no request failed.
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "queue/registro_cambio.h"

namespace {

constexpr int kTickMs = 800;
constexpr int kTicksPorCiclo = 3;
constexpr int kLote = 100;            // records per send, as the agent
constexpr int kEsperaPeticionMs = 30000;
const QString kServidorCentral = registroCambio::servidorCentral();

struct Opciones {
  QList<QPair<QString, quint16>> hubs;
  int sitios = 100;
  int segundos = 60;
  int drenaje = 120;
  quint32 semilla = 1;
};

struct Medidas {
  std::vector<int> latenciasMs;  // load phase only
  qint64 peticiones = 0, errores = 0, obtener = 0, enviar = 0;
  QStringList primerosErrores;
  void error(const QString& e) {
    ++errores;
    if (primerosErrores.size() < 10) primerosErrores << e;
  }
};

struct Registro {
  QString idLocal;
  QJsonObject json;
  bool acuse = false;
  qint64 idAcusado = 0;
};

class Carga;

// One site: its outbound queue, what it received, and its place in the cycle.
class Sitio {
 public:
  Sitio(Carga& c, int indice, QString id) : carga_(c), indice_(indice), id_(std::move(id)) {}
  void tick();
  bool vacio() const { return salida_.empty(); }
  bool ocupado() const { return ocupado_; }
  QString estado() const {
    return QStringLiteral("%1: %2 queued%3").arg(id_).arg(salida_.size()).arg(ocupado_ ? QStringLiteral(", request open") : QString());
  }
  const QString& id() const { return id_; }

 private:
  void obtener();
  void enviar();
  void generar();
  void alObtener(const QByteArray& dato);
  void alEnviar(const QByteArray& dato, int enviados);

  Carga& carga_;
  int indice_;
  QString id_;
  int paso_ = 0;
  bool ocupado_ = false;
  qint64 siguienteId_ = 1;
  std::deque<Registro> salida_;
  QSet<qint64> recibidos_;  // hub ids stored, as the agent's Campo40
  QSet<qint64> acusados_;   // hub ids whose acknowledgement the hub accepted
};

class Carga : public QObject {
 public:
  explicit Carga(Opciones o) : o_(std::move(o)), azar_(o_.semilla) {}
  int correr();

  // Sends one form body to the next hub; listo receives the "dato" value (or an error).
  void peticion(const QString& cuerpo, bool esEnvio, std::function<void(bool ok, const QByteArray& dato)> listo);
  QRandomGenerator& azar() { return azar_; }
  bool generando() const { return generando_; }
  int sitios() const { return static_cast<int>(sitios_.size()); }
  const QString& idSitio(int i) const { return sitios_[static_cast<size_t>(i)]->id(); }
  QString nuevaMarca(int origen, int destino) {
    const QString m = QStringLiteral("%1>%2#%3").arg(origen).arg(destino).arg(++marcas_);
    esperados_[m] = destino;
    return m;
  }
  void llegada(int sitio, const QString& marca, qint64 idHub, bool yaAcusado, bool repetida);
  Medidas& medidas() { return m_; }

 private:
  bool completo() const;
  void informe(qint64 msCarga, qint64 msTotal);

  Opciones o_;
  QRandomGenerator azar_;
  std::vector<std::unique_ptr<Sitio>> sitios_;
  int siguienteHub_ = 0;
  bool generando_ = true;
  bool midiendo_ = true;
  qint64 marcas_ = 0;
  QHash<QString, int> esperados_;          // mark -> addressee
  QHash<QString, QSet<qint64>> llegadas_;  // mark -> hub ids it came under
  qint64 relevados_ = 0, relevadosEnCarga_ = 0, trasAcuse_ = 0, equivocados_ = 0;
  Medidas m_;
};

void Sitio::tick() {
  if (ocupado_) return;  // the agent waits for its exchange
  const int paso = paso_++ % kTicksPorCiclo;
  if (paso == 0) obtener();
  else if (paso == 1) enviar();
  else if (carga_.generando()) generar();
}

void Sitio::generar() {
  QRandomGenerator& r = carga_.azar();
  const double p = r.generateDouble();
  int n = 0;
  if (p < 0.03) n = 1 + r.bounded(5);
  else if (p < 0.045) n = 6 + r.bounded(25);
  else if (p < 0.05) n = 31 + r.bounded(70);
  if (n > 0 && carga_.sitios() > 1) {
    int destino = r.bounded(carga_.sitios() - 1);
    if (destino >= indice_) ++destino;
    for (int i = 0; i < n; ++i) {
      Registro reg;
      reg.idLocal = QString::number(siguienteId_++);
      QJsonObject o{{QStringLiteral("id"), reg.idLocal},      {QStringLiteral("Servicio"), QStringLiteral("2")},
                    {QStringLiteral("Tabla"), QStringLiteral("22")}, {QStringLiteral("Origen"), id_},
                    {QStringLiteral("Destino"), carga_.idSitio(destino)}, {QStringLiteral("Funcion"), QStringLiteral("A")},
                    {QStringLiteral("Enviado"), QStringLiteral("False")}};
      o[QStringLiteral("Campo1")] = QStringLiteral("2%1").arg(indice_ % 1000, 3, 10, QLatin1Char('0'));
      o[QStringLiteral("Campo2")] = QStringLiteral("HAMBURGUESA CLASICA");
      o[QStringLiteral("Campo3")] = QString::number(1 + i % 3);
      o[QStringLiteral("Campo4")] = QStringLiteral("18000");
      o[QStringLiteral("Campo5")] = carga_.nuevaMarca(indice_, destino);
      o[QStringLiteral("Campo6")] = QStringLiteral("Linea %1<br />sin cebolla, salsa aparte").arg(i + 1);
      o[QStringLiteral("Campo7")] = QStringLiteral("Calle 10 # 5-20");
      o[QStringLiteral("Campo8")] = QStringLiteral("3001234567");
      reg.json = o;
      salida_.push_back(std::move(reg));
    }
  }
  if (r.generateDouble() < 0.02) {  // a sale for the central server: it stays at the hub
    Registro reg;
    reg.idLocal = QString::number(siguienteId_++);
    reg.json = QJsonObject{{QStringLiteral("id"), reg.idLocal},        {QStringLiteral("Servicio"), QStringLiteral("2")},
                           {QStringLiteral("Tabla"), QStringLiteral("6")}, {QStringLiteral("Origen"), id_},
                           {QStringLiteral("Destino"), kServidorCentral},   {QStringLiteral("Funcion"), QStringLiteral("A")},
                           {QStringLiteral("Campo1"), QStringLiteral("VENTA")}, {QStringLiteral("Campo2"), QStringLiteral("36000")}};
    salida_.push_back(std::move(reg));
  }
}

void Sitio::obtener() {
  ocupado_ = true;
  carga_.peticion(QStringLiteral("r=servicio/getData&idSyA=") + id_, false, [this](bool ok, const QByteArray& dato) {
    ocupado_ = false;
    if (ok) alObtener(dato);
  });
}

void Sitio::alObtener(const QByteArray& dato) {
  QJsonParseError e;
  const QJsonDocument doc = QJsonDocument::fromJson(dato, &e);
  if (!doc.isArray()) {
    carga_.medidas().error(QStringLiteral("fetch by %1: not a JSON list: %2").arg(id_, e.errorString()));
    return;
  }
  for (const QJsonValue v : doc.array()) {
    const QJsonObject o = v.toObject();
    const qint64 idHub = o.value(QStringLiteral("id")).toString().toLongLong();
    const bool repetida = recibidos_.contains(idHub);
    carga_.llegada(indice_, o.value(QStringLiteral("Campo5")).toString(), idHub, acusados_.contains(idHub), repetida);
    if (repetida) continue;  // stored already: the agent acknowledges it once
    recibidos_.insert(idHub);
    Registro acuse;
    acuse.idLocal = QString::number(siguienteId_++);
    acuse.acuse = true;
    acuse.idAcusado = idHub;
    acuse.json = QJsonObject{{QStringLiteral("id"), acuse.idLocal},     {QStringLiteral("Servicio"), QStringLiteral("0")},
                             {QStringLiteral("Tabla"), o.value(QStringLiteral("Tabla"))}, {QStringLiteral("Origen"), id_},
                             {QStringLiteral("Destino"), kServidorCentral}, {QStringLiteral("Funcion"), QStringLiteral("A")},
                             {QStringLiteral("Enviado"), QStringLiteral("False")}, {QStringLiteral("Campo1"), QString::number(idHub)}};
    salida_.push_back(std::move(acuse));
  }
}

void Sitio::enviar() {
  if (salida_.empty()) return;  // "No hay datos para enviar": no connection
  QJsonArray lote;
  const int n = std::min<int>(kLote, static_cast<int>(salida_.size()));
  for (int i = 0; i < n; ++i) lote.append(salida_[static_cast<size_t>(i)].json);
  ocupado_ = true;
  const QString cuerpo = QStringLiteral("r=servicio/setData&idSyA=%1&dato=%2")
                             .arg(id_, QString::fromUtf8(QJsonDocument(lote).toJson(QJsonDocument::Compact)));
  carga_.peticion(cuerpo, true, [this, n](bool ok, const QByteArray& dato) {
    ocupado_ = false;
    if (ok) alEnviar(dato, n);
  });
}

void Sitio::alEnviar(const QByteArray& dato, int enviados) {
  const QJsonDocument doc = QJsonDocument::fromJson(dato);
  QSet<QString> aceptados;
  for (const QJsonValue v : doc.array()) {
    const QJsonValue valor = v.toObject().value(QStringLiteral("valor"));
    aceptados.insert(valor.isString() ? valor.toString() : QString::number(valor.toInteger()));
  }
  if (aceptados.size() != enviados)
    carga_.medidas().error(QStringLiteral("send by %1: %2 of %3 accepted").arg(id_).arg(aceptados.size()).arg(enviados));
  // The agent removes what the hub accepted and keeps the rest for the next send.
  std::deque<Registro> quedan;
  for (size_t i = 0; i < salida_.size(); ++i) {
    Registro& r = salida_[i];
    if (static_cast<int>(i) < enviados && aceptados.contains(r.idLocal)) {
      if (r.acuse) acusados_.insert(r.idAcusado);
    } else {
      quedan.push_back(std::move(r));
    }
  }
  salida_.swap(quedan);
}

void Carga::peticion(const QString& cuerpo, bool esEnvio, std::function<void(bool, const QByteArray&)> listo) {
  const auto& hub = o_.hubs[siguienteHub_++ % o_.hubs.size()];
  auto* s = new QTcpSocket(this);
  auto recibido = std::make_shared<QByteArray>();
  auto reloj = std::make_shared<QElapsedTimer>();
  auto hecho = std::make_shared<bool>(false);
  reloj->start();
  const bool medir = midiendo_;
  ++m_.peticiones;
  ++(esEnvio ? m_.enviar : m_.obtener);
  auto terminar = [this, s, recibido, reloj, hecho, listo, medir](const QString& error) {
    if (*hecho) return;
    *hecho = true;
    if (medir) m_.latenciasMs.push_back(static_cast<int>(reloj->elapsed()));
    s->deleteLater();
    if (!error.isEmpty()) {
      m_.error(error);
      listo(false, {});
      return;
    }
    const qsizetype fin = recibido->indexOf("\r\n\r\n");
    const int codigo = recibido->mid(9, 3).toInt();
    QByteArray cuerpo = fin >= 0 ? recibido->mid(fin + 4) : QByteArray();
    if (codigo != 200 || !cuerpo.startsWith("dato=")) {
      m_.error(QStringLiteral("status %1: %2").arg(codigo).arg(QString::fromLatin1(cuerpo.left(200)).trimmed()));
      listo(false, {});
      return;
    }
    cuerpo = cuerpo.mid(5);
    const qsizetype salto = cuerpo.indexOf("\r\n");
    listo(true, salto >= 0 ? cuerpo.left(salto) : cuerpo);
  };
  const QByteArray b = cuerpo.toUtf8();
  connect(s, &QTcpSocket::connected, s, [s, b] {
    s->write("POST / HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             QByteArray::number(b.size()) + "\r\n\r\n" + b + "\r\n");
  });
  connect(s, &QTcpSocket::readyRead, s, [s, recibido] { *recibido += s->readAll(); });
  connect(s, &QTcpSocket::disconnected, s, [s, recibido, terminar] {
    *recibido += s->readAll();
    terminar(recibido->isEmpty() ? QStringLiteral("closed without an answer") : QString());
  });
  connect(s, &QTcpSocket::errorOccurred, s, [s, terminar](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError) terminar(QStringLiteral("connection: ") + s->errorString());
  });
  QTimer::singleShot(kEsperaPeticionMs, s, [terminar] { terminar(QStringLiteral("no answer within 30 s")); });
  s->connectToHost(hub.first, hub.second);
}

void Carga::llegada(int sitio, const QString& marca, qint64 idHub, bool yaAcusado, bool repetida) {
  if (yaAcusado) ++trasAcuse_;
  if (repetida) return;
  const auto it = esperados_.constFind(marca);
  if (it == esperados_.constEnd() || it.value() != sitio) {
    ++equivocados_;
    return;
  }
  QSet<qint64>& ids = llegadas_[marca];
  ids.insert(idHub);
  if (ids.size() == 1) {
    ++relevados_;
    if (generando_) ++relevadosEnCarga_;
  }
}

bool Carga::completo() const {
  if (llegadas_.size() < esperados_.size()) return false;
  for (const auto& s : sitios_)
    if (!s->vacio()) return false;
  return true;
}

int Carga::correr() {
  // Identifiers unique to this run, so that runs against the same database do not meet.
  const QString cliente = QStringLiteral("L%1").arg(QDateTime::currentSecsSinceEpoch() % 100000, 5, 10, QLatin1Char('0'));
  for (int i = 0; i < o_.sitios; ++i)
    sitios_.push_back(std::make_unique<Sitio>(*this, i, cliente + QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'))));

  // Each site ticks on its own timer, started at a random point of the first tick.
  std::vector<std::unique_ptr<QTimer>> relojes;
  for (auto& s : sitios_) {
    auto t = std::make_unique<QTimer>();
    t->setInterval(kTickMs);
    t->setTimerType(Qt::PreciseTimer);  // coarse timers would bunch the sites' requests together
    Sitio* sitio = s.get();
    connect(t.get(), &QTimer::timeout, this, [sitio] { sitio->tick(); });
    QTimer* crudo = t.get();
    QTimer::singleShot(static_cast<int>(azar_.bounded(kTickMs * kTicksPorCiclo)), crudo, [crudo, sitio] {
      sitio->tick();
      crudo->start();
    });
    relojes.push_back(std::move(t));
  }
  QElapsedTimer total;
  total.start();
  qint64 msCarga = 0;
  QEventLoop bucle;
  QTimer vigia;
  vigia.setInterval(200);
  connect(&vigia, &QTimer::timeout, this, [&] {
    if (generando_ && total.elapsed() >= o_.segundos * 1000LL) {
      generando_ = false;
      midiendo_ = false;
      msCarga = total.elapsed();
    }
    if (!generando_ && (completo() || total.elapsed() >= (o_.segundos + o_.drenaje) * 1000LL)) {
      // No new requests; the report waits for the open ones, which may still bring a
      // record twice.
      for (auto& t : relojes) t->stop();
      if (std::none_of(sitios_.cbegin(), sitios_.cend(), [](const auto& s) { return s->ocupado(); })) bucle.quit();
    }
  });
  vigia.start();
  bucle.exec();
  informe(msCarga, total.elapsed());
  const bool bien = m_.errores == 0 && trasAcuse_ == 0 && equivocados_ == 0 && relevados_ == esperados_.size() &&
                    std::all_of(llegadas_.cbegin(), llegadas_.cend(), [](const QSet<qint64>& s) { return s.size() == 1; });
  return bien ? 0 : 1;
}

void Carga::informe(qint64 msCarga, qint64 msTotal) {
  QTextStream out(stdout);
  std::vector<int>& l = m_.latenciasMs;
  std::sort(l.begin(), l.end());
  auto percentil = [&l](double p) { return l.empty() ? 0 : l[std::min(l.size() - 1, static_cast<size_t>(p * l.size()))]; };
  qint64 dobles = 0;
  for (const QSet<qint64>& s : llegadas_) dobles += s.size() > 1 ? 1 : 0;
  const double segundos = msCarga / 1000.0;
  out << "sites " << o_.sitios << ", hubs " << o_.hubs.size() << ", load " << segundos << " s, total " << msTotal / 1000.0 << " s\n";
  out << "requests/s " << QString::number(l.size() / segundos, 'f', 1) << " (" << m_.peticiones << " requests: " << m_.obtener
      << " fetches, " << m_.enviar << " sends)\n";
  out << "latency ms p50 " << percentil(0.50) << " p99 " << percentil(0.99) << " max " << (l.empty() ? 0 : l.back()) << "\n";
  out << "records relayed/s " << QString::number(relevadosEnCarga_ / segundos, 'f', 1) << " (" << relevados_ << " of "
      << esperados_.size() << " delivered)\n";
  QStringList sinTerminar;
  for (const auto& s : sitios_)
    if (!s->vacio()) sinTerminar << s->estado();
  if (!sinTerminar.isEmpty())
    out << "sites not done when the drain ended: " << sinTerminar.size() << " (" << sinTerminar.mid(0, 5).join(QStringLiteral("; ")) << ")\n";
  // The generator shares the machine with the hubs: say what it took.
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  const double cpu = uso.ru_utime.tv_sec + uso.ru_stime.tv_sec + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  out << "generator CPU " << QString::number(cpu, 'f', 1) << " s (" << QString::number(100.0 * cpu / (msTotal / 1000.0), 'f', 0)
      << "% of one core over the run)\n";
  out << "errors " << m_.errores << "\n";
  for (const QString& e : m_.primerosErrores) out << "  " << e << "\n";
  out << "exactly once: missing " << (esperados_.size() - llegadas_.size()) << ", under two hub ids " << dobles
      << ", again after acknowledgement " << trasAcuse_ << ", to the wrong site " << equivocados_ << "\n";
  out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Opciones o;
  const QStringList a = app.arguments();
  QTextStream err(stderr);
  for (int i = 1; i < a.size(); ++i) {
    const bool valor = i + 1 < a.size();
    if (a[i] == QLatin1String("--hub") && valor) {
      const QString h = a[++i];
      const qsizetype p = h.lastIndexOf(QLatin1Char(':'));
      o.hubs.append({h.left(p), static_cast<quint16>(h.mid(p + 1).toUInt())});
    } else if (a[i] == QLatin1String("--sites") && valor) {
      o.sitios = a[++i].toInt();
    } else if (a[i] == QLatin1String("--seconds") && valor) {
      o.segundos = a[++i].toInt();
    } else if (a[i] == QLatin1String("--drain-seconds") && valor) {
      o.drenaje = a[++i].toInt();
    } else if (a[i] == QLatin1String("--seed") && valor) {
      o.semilla = a[++i].toUInt();
    } else {
      err << "usage: bench_carga_hub --hub HOST:PORT [--hub HOST:PORT ...] [--sites N] [--seconds S] [--drain-seconds S] "
             "[--seed N]\n";
      return 2;
    }
  }
  if (o.hubs.isEmpty() || o.sitios < 1 || o.segundos < 1) {
    err << "bench_carga_hub: give at least one --hub, and positive --sites and --seconds\n";
    return 2;
  }
  Carga carga(o);
  return carga.correr();
}
