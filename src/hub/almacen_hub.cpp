#include "hub/almacen_hub.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <limits>

#include "apply/consulta_datos.h"
#include "hub/entrega_hub.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "json/json.h"

namespace hub {

namespace {

constexpr int kCampos = 40;

// Servicio .. Enviado, then Campo1 .. Campo40: the members of a change record.
const QStringList& nombresRegistro() {
  static const QStringList nombres = [] {
    QStringList n = {QStringLiteral("Servicio"), QStringLiteral("Tabla"), QStringLiteral("Origen"),
                     QStringLiteral("Destino"), QStringLiteral("Funcion"), QStringLiteral("Enviado")};
    for (int i = 1; i <= kCampos; ++i) n << QStringLiteral("Campo%1").arg(i);
    return n;
  }();
  return nombres;
}
constexpr int kServicio = 0, kTabla = 1, kOrigen = 2, kDestino = 3, kFuncion = 4, kEnviado = 5, kCampo1 = 6;

const char* const kEsquema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS REGISTROS (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Remitente TEXT NOT NULL COLLATE NOCASE,
  idRemitente TEXT NOT NULL,
  Pendiente INTEGER NOT NULL,
  Recibido TEXT NOT NULL,
  Servicio TEXT, Tabla TEXT, Origen TEXT COLLATE NOCASE, Destino TEXT COLLATE NOCASE, Funcion TEXT, Enviado TEXT,
  Campo1 TEXT, Campo2 TEXT, Campo3 TEXT, Campo4 TEXT, Campo5 TEXT, Campo6 TEXT, Campo7 TEXT, Campo8 TEXT,
  Campo9 TEXT, Campo10 TEXT, Campo11 TEXT, Campo12 TEXT, Campo13 TEXT, Campo14 TEXT, Campo15 TEXT,
  Campo16 TEXT, Campo17 TEXT, Campo18 TEXT, Campo19 TEXT, Campo20 TEXT, Campo21 TEXT, Campo22 TEXT,
  Campo23 TEXT, Campo24 TEXT, Campo25 TEXT, Campo26 TEXT, Campo27 TEXT, Campo28 TEXT, Campo29 TEXT,
  Campo30 TEXT, Campo31 TEXT, Campo32 TEXT, Campo33 TEXT, Campo34 TEXT, Campo35 TEXT, Campo36 TEXT,
  Campo37 TEXT, Campo38 TEXT, Campo39 TEXT, Campo40 TEXT
);
CREATE INDEX IF NOT EXISTS REGISTROS_PENDIENTES ON REGISTROS (Destino, id) WHERE Pendiente = 1;
CREATE TABLE IF NOT EXISTS RECIBIDOS (
  Remitente TEXT NOT NULL COLLATE NOCASE,
  idRemitente TEXT NOT NULL,
  Huella TEXT NOT NULL,
  idHub INTEGER NOT NULL,
  PRIMARY KEY (Remitente, idRemitente)
) WITHOUT ROWID;
)sql";

// A member as text: absent and null read as empty; objects and lists are refused.
bool textoMiembro(const JsonValor& e, const QString& clave, QString& salida) {
  const JsonValor* v = e.miembro(clave);
  if (!v || v->esVacio() || v->esNulo()) {
    salida.clear();
    return true;
  }
  if (v->esObjeto() || v->esArreglo()) return false;
  salida = v->aTexto();
  return true;
}

// A hub id as an acknowledgement names it: a positive whole number the hub can have given.
bool esIdHub(const QString& texto) {
  const QString t = vb::Trim(texto);
  if (t.isEmpty() || t.size() > 10) return false;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const qint64 v = t.toLongLong();
  return v > 0 && v <= std::numeric_limits<int32_t>::max();
}

QString textoJSON(const QString& s) { return QLatin1Char('"') + escaparTextoJSON(s) + QLatin1Char('"'); }

}  // namespace

struct AlmacenHub::Registro {
  QString valores[6 + kCampos];

  // Reads the members of a change record; on failure tells why.
  static bool desde(const JsonValor& e, Registro& r, QString& error) {
    if (!e.esObjeto()) {
      error = QStringLiteral("not an object");
      return false;
    }
    const QStringList& nombres = nombresRegistro();
    for (int i = 0; i < nombres.size(); ++i) {
      if (!textoMiembro(e, nombres[i], r.valores[i])) {
        error = QStringLiteral("member %1 is not a plain value").arg(nombres[i]);
        return false;
      }
    }
    return true;
  }

  const QString& servicio() const { return valores[kServicio]; }
  const QString& tabla() const { return valores[kTabla]; }
  const QString& destino() const { return valores[kDestino]; }
  const QString& campo1() const { return valores[kCampo1]; }

  // Tells a resent record from a new one that reuses a local id.
  QString huella() const {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& v : valores) {
      h.addData(v.toUtf8());
      h.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(h.result().toHex());
  }
};

AlmacenHub::AlmacenHub(const QString& ruta, Avisos& avisos) {
  crearEsquema(ruta);
  dao_ = std::make_unique<DAO_Conexion>(avisos);
  dao_->setDataFile(ruta);
  dao_->conectar();
}

AlmacenHub::~AlmacenHub() = default;

void AlmacenHub::crearEsquema(const QString& ruta) {
  sqlite3* db = nullptr;
  const QByteArray archivo = QFileInfo(ruta).absoluteFilePath().toUtf8();
  int rc = sqlite3_open_v2(archivo.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* mensaje = nullptr;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, kEsquema, nullptr, nullptr, &mensaje);
  }
  const QString texto = mensaje ? QString::fromUtf8(mensaje) : (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
  sqlite3_free(mensaje);
  sqlite3_close(db);
  if (rc != SQLITE_OK)
    errores::lanzar(rc, QStringLiteral("Cannot prepare the hub database %1: %2").arg(ruta, texto));
}

QString AlmacenHub::getData(const QString& sitio, int* cantidad) {
  // What the delivery rule needs, with each record's size, for up to two fetches' worth.
  static const QString sqlCandidatos = [] {
    QString suma;
    for (int i = 0; i < kCampo1 + kCampos - 1; ++i)
      suma += QStringLiteral(" + ifnull(length(%1), 0)").arg(nombresRegistro()[i]);
    return QStringLiteral("SELECT TOP %1 id, Tabla, Funcion, Campo1, Campo2, Campo4, Campo5, Campo6, (length(id)%2) AS bytes "
                          "FROM REGISTROS WHERE Pendiente = 1 AND Destino = ? ORDER BY id")
        .arg(2 * kRegistrosPorEntrega)
        .arg(suma);
  }();
  // Member names, quotes and separators of one record.
  constexpr qint64 kBytesFijos = 600;
  db::RecordsetPtr candidatos = consultaDatos(*dao_, sqlCandidatos, {sitio});
  std::vector<RegistroEntrega> resumen;
  for (; !DAO_Conexion::RsVacio(candidatos) && !candidatos->eof(); candidatos->moveNext()) {
    auto texto = [&](const char* nombre) {
      const Variant v = candidatos->value(QString::fromLatin1(nombre));
      return v.esNulo() || v.esVacio() ? QString() : v.aTexto();
    };
    resumen.push_back({texto("Tabla"), texto("Funcion"), texto("Campo1"), texto("Campo2"), texto("Campo4"), texto("Campo5"),
                       texto("Campo6"), kBytesFijos + vb::CLng(candidatos->value(QStringLiteral("bytes")))});
  }
  int n = registrosPorEntregar(resumen, kRegistrosPorEntrega, bytesPorEntrega_);
  if (n == 0) {
    if (cantidad) *cantidad = 0;
    return QStringLiteral("[]");
  }

  db::RecordsetPtr rs = consultaDatos(
      *dao_, QStringLiteral("SELECT TOP %1 * FROM REGISTROS WHERE Pendiente = 1 AND Destino = ? ORDER BY id").arg(n), {sitio});
  const QStringList& nombres = nombresRegistro();
  // "Campo40" does not travel: the receiving site keeps the hub id there.
  std::vector<int> indices;
  for (int i = 0; i < kCampo1 + kCampos - 1; ++i) indices.push_back(rs->fieldIndex(nombres[i]));
  const int indiceId = rs->fieldIndex(QStringLiteral("id"));

  QStringList registros;
  qint64 total = 0;
  for (; !rs->eof(); rs->moveNext()) {
    QString r = QStringLiteral("{\"id\":") + textoJSON(rs->fieldValue(indiceId).aTexto());
    for (size_t i = 0; i < indices.size(); ++i) {
      const Variant v = rs->fieldValue(indices[i]);
      r += QLatin1Char(',') + textoJSON(nombres[static_cast<int>(i)]) + QLatin1Char(':') +
           textoJSON(v.esNulo() ? QString() : v.aTexto());
    }
    r += QLatin1Char('}');
    // Escaped text can outgrow the estimate: the cap still holds, one record always goes.
    if (!registros.isEmpty() && total + r.size() + 1 > bytesPorEntrega_) break;
    total += r.size() + 1;
    registros << r;
  }
  if (cantidad) *cantidad = static_cast<int>(registros.size());
  return QLatin1Char('[') + registros.join(QLatin1Char(',')) + QLatin1Char(']');
}

qint64 AlmacenHub::guardar(const Registro& r, const QString& remitente, const QString& idRemitente, bool pendiente) {
  static const QString sql = [] {
    QString columnas = QStringLiteral("Remitente, idRemitente, Pendiente, Recibido");
    QString marcas = QStringLiteral("?, ?, ?, ?");
    for (const QString& n : nombresRegistro()) {
      columnas += QStringLiteral(", ") + n;
      marcas += QStringLiteral(", ?");
    }
    return QStringLiteral("INSERT INTO REGISTROS (%1) VALUES (%2)").arg(columnas, marcas);
  }();
  Parametros p;
  p.reserve(4 + 6 + kCampos);
  p.push_back(remitente);
  p.push_back(idRemitente);
  p.push_back(static_cast<int32_t>(pendiente ? 1 : 0));
  p.push_back(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  for (const QString& v : r.valores) p.push_back(v);
  dao_->comandoDatos(sql, p);
  db::RecordsetPtr rs = dao_->Query(QStringLiteral("SELECT last_insert_rowid() AS nuevo"));
  return vb::CLng(rs->value(QStringLiteral("nuevo")));
}

bool AlmacenHub::aplicarAcuse(const QString& sitio, const QString& idHub) {
  // Only the addressee can take a record off its own pending list.
  return dao_->comandoDatos(QStringLiteral("DELETE FROM REGISTROS WHERE id = ? AND Destino = ? AND Pendiente = 1"),
                            {static_cast<int32_t>(vb::CLng(idHub)), sitio}) > 0;
}

bool AlmacenHub::pendienteParaOtro(const QString& sitio, const QString& idHub) {
  db::RecordsetPtr rs = consultaDatos(
      *dao_, QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE id = ? AND Pendiente = 1 AND Destino <> ?"),
      {static_cast<int32_t>(vb::CLng(idHub)), sitio});
  return vb::CLng(rs->value(QStringLiteral("n"))) > 0;
}

ResultadoEnvio AlmacenHub::setData(const QString& sitio, const JsonValor& lote) {
  ResultadoEnvio res;
  if (!lote.esArreglo()) errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the batch is not a list"));
  Transaccion t(*dao_);
  int posicion = 0;
  for (const JsonValor& e : lote.elementos()) {
    ++posicion;
    // Each record in a savepoint: one that fails is refused and leaves nothing behind, so
    // that a single bad record cannot hold back the rest of the site's queue.
    try {
      Transaccion registro(*dao_);
      recibir(sitio, e, posicion, res);
      registro.commit();
    } catch (const ErrorVB& error) {
      res.rechazos << QStringLiteral("element %1: %2").arg(posicion).arg(error.descripcion());
    }
  }
  t.commit();
  return res;
}

void AlmacenHub::recibir(const QString& sitio, const JsonValor& e, int posicion, ResultadoEnvio& res) {
  Registro r;
  QString error, idLocal;
  if (!Registro::desde(e, r, error) || !textoMiembro(e, QStringLiteral("id"), idLocal)) {
    res.rechazos << QStringLiteral("element %1: %2").arg(posicion).arg(error.isEmpty() ? QStringLiteral("bad id") : error);
    return;
  }
  idLocal = vb::Trim(idLocal);
  if (idLocal.isEmpty()) {
    res.rechazos << QStringLiteral("element %1: no id").arg(posicion);
    return;
  }
  if (!vb::esTextoNumerico(r.servicio())) {
    res.rechazos << QStringLiteral("record %1: Servicio \"%2\" is not a number").arg(idLocal, r.servicio());
    return;
  }
  if (vb::Trim(r.destino()).isEmpty()) {
    res.rechazos << QStringLiteral("record %1: no Destino").arg(idLocal);
    return;
  }
  const bool esAcuse = vb::CDbl(r.servicio()) == 0;
  if (esAcuse && !esIdHub(r.campo1())) {
    res.rechazos << QStringLiteral("record %1: acknowledgement of \"%2\", not a hub id").arg(idLocal, r.campo1());
    return;
  }

  const QString huella = r.huella();
  // The addressee binds Enviado into a Boolean column: never hand it an empty text.
  if (vb::Trim(r.valores[kEnviado]).isEmpty()) r.valores[kEnviado] = QStringLiteral("0");
  db::RecordsetPtr previo = consultaDatos(
      *dao_, QStringLiteral("SELECT Huella FROM RECIBIDOS WHERE Remitente = ? AND idRemitente = ?"), {sitio, idLocal});
  const bool conocido = !DAO_Conexion::RsVacio(previo);
  if (conocido && previo->value(QStringLiteral("Huella")).aTexto() == huella) {
    ++res.repetidos;
    res.aceptados << idLocal;
    return;
  }

  // Everything that can fail comes first; the result is only counted once it is stored.
  qint64 idHub = 0;
  bool acuseAplicado = false;
  QString nota;
  if (esAcuse) {
    acuseAplicado = aplicarAcuse(sitio, r.campo1());
    if (!acuseAplicado && pendienteParaOtro(sitio, r.campo1()))
      nota = QStringLiteral("acknowledgement %1 names record %2, which waits for another site: ignored").arg(idLocal, r.campo1());
  } else {
    const bool paraSitio = r.destino() != QLatin1String(kServidorCentral);
    // The agent acknowledges only records with a positive Tabla: anything else would be
    // delivered again forever, so it stays here.
    const bool entregable = vb::esTextoNumerico(r.tabla()) && vb::CDbl(r.tabla()) > 0;
    if (paraSitio && !entregable)
      nota = QStringLiteral("record %1 for %2 kept at the hub: Tabla \"%3\" cannot be acknowledged").arg(idLocal, r.destino(), r.tabla());
    idHub = guardar(r, sitio, idLocal, paraSitio && entregable);
  }
  // A known pair with another content is a new record under a reused local id.
  dao_->comandoDatos(conocido ? QStringLiteral("UPDATE RECIBIDOS SET Huella = ?, idHub = ? WHERE Remitente = ? AND idRemitente = ?")
                              : QStringLiteral("INSERT INTO RECIBIDOS (Huella, idHub, Remitente, idRemitente) VALUES (?, ?, ?, ?)"),
                     {huella, static_cast<int32_t>(idHub), sitio, idLocal});
  if (esAcuse) res.acuses += acuseAplicado ? 1 : 0;
  else ++res.nuevos;
  if (!nota.isEmpty()) res.rechazos << nota;
  res.aceptados << idLocal;
}

int AlmacenHub::inyectar(const QString& textoJSON) {
  JsonValor v = leerJSON(textoJSON);
  if (!getErroresJSON().isEmpty())
    errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the file is not valid JSON: ") + getErroresJSON().trimmed());
  if (v.esObjeto()) {
    JsonValor lista = JsonValor::arreglo();
    lista.agregarElemento(v);
    v = lista;
  }
  if (!v.esArreglo()) errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the file holds no list of records"));

  Transaccion t(*dao_);
  int n = 0;
  for (const JsonValor& e : v.elementos()) {
    ++n;
    Registro r;
    QString error;
    if (!Registro::desde(e, r, error))
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: %2").arg(n).arg(error));
    if (vb::Trim(r.destino()).isEmpty())
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: no Destino").arg(n));
    if (!vb::esTextoNumerico(r.tabla()) || vb::CDbl(r.tabla()) <= 0)
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: Tabla must be a positive number").arg(n));
    if (r.valores[kServicio].isEmpty()) r.valores[kServicio] = QStringLiteral("2");
    if (!vb::esTextoNumerico(r.servicio()) || vb::CDbl(r.servicio()) == 0)
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: Servicio must be a number other than 0").arg(n));
    if (r.valores[kFuncion].isEmpty()) r.valores[kFuncion] = QStringLiteral("A");
    if (r.valores[kOrigen].isEmpty()) r.valores[kOrigen] = QLatin1String(kServidorCentral);
    if (r.valores[kEnviado].isEmpty()) r.valores[kEnviado] = QStringLiteral("0");
    guardar(r, QString(), QString(), r.destino() != QLatin1String(kServidorCentral));
  }
  t.commit();
  return n;
}

int AlmacenHub::pendientes(const QString& sitio) {
  db::RecordsetPtr rs = consultaDatos(
      *dao_, QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Pendiente = 1 AND Destino = ?"), {sitio});
  return vb::CLng(rs->value(QStringLiteral("n")));
}

int AlmacenHub::retenidosEnHub() {
  db::RecordsetPtr rs = dao_->Query(QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Pendiente = 0"));
  return vb::CLng(rs->value(QStringLiteral("n")));
}

QString AlmacenHub::respuestaEnvio(const QStringList& aceptados) {
  QString s = QStringLiteral("[");
  for (int i = 0; i < aceptados.size(); ++i) {
    if (i > 0) s += QLatin1Char(',');
    const QString& id = aceptados[i];
    bool entero = !id.isEmpty();
    for (QChar c : id) entero = entero && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    s += QStringLiteral("{\"valor\":") + (entero ? id : textoJSON(id)) + QLatin1Char('}');
  }
  return s + QLatin1Char(']');
}

}  // namespace hub
