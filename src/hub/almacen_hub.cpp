#include "hub/almacen_hub.h"

#include <QCryptographicHash>
#include <limits>

#include "core/conversiones.h"
#include "core/errores.h"
#include "json/json.h"

namespace hub {

namespace {

using registroCambio::kCampo1;
using registroCambio::kDestino;
using registroCambio::kEnviado;
using registroCambio::kFuncion;
using registroCambio::kOrigen;
using registroCambio::kServicio;
using registroCambio::kTabla;
using registroCambio::textoMiembro;

// A hub id as an acknowledgement names it: a positive whole number the hub can have given.
bool esIdHub(const QString& texto) {
  const QString t = vb::Trim(texto);
  if (t.isEmpty() || t.size() > 10) return false;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const qint64 v = t.toLongLong();
  return v > 0 && v <= std::numeric_limits<int32_t>::max();
}

// Values leave as they came in: apostrophes and backslashes included.
QString textoJSON(const QString& s) { return QLatin1Char('"') + escaparTextoJSONIntacto(s) + QLatin1Char('"'); }

// Reads the members of a change record; on failure tells why.
bool leerRegistro(const JsonValor& e, RegistroHub& r, QString& error) {
  if (!e.esObjeto()) {
    error = QStringLiteral("not an object");
    return false;
  }
  const QStringList& nombres = nombresRegistro();
  for (int i = 0; i < nombres.size(); ++i) {
    std::optional<QString> v = textoMiembro(e, nombres[i]);
    if (!v) {
      error = QStringLiteral("member %1 is not a plain value").arg(nombres[i]);
      return false;
    }
    r.valores[i] = std::move(*v);
  }
  return true;
}

// Tells a resent record from a new one that reuses a local id.
QString huella(const RegistroHub& r) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const QString& v : r.valores) {
    h.addData(v.toUtf8());
    h.addData(QByteArrayView("\x1f", 1));
  }
  return QString::fromLatin1(h.result().toHex());
}

}  // namespace

AlmacenHub::~AlmacenHub() = default;

std::vector<RegistroEntrega> AlmacenHub::resumirPendientes(const QString& sitio, int limite) {
  std::vector<RegistroEntrega> resumen;
  for (const RegistroPendiente& p : leerPendientes(sitio, limite)) {
    const QString* v = p.registro.valores;
    qint64 bytes = kBytesFijosPorRegistro;
    for (int i = 0; i < kCamposRegistro - 1; ++i) bytes += v[i].size();
    resumen.push_back({v[kTabla], v[kFuncion], v[kCampo1], v[kCampo1 + 1], v[kCampo1 + 3], v[kCampo1 + 4], v[kCampo1 + 5], bytes});
  }
  return resumen;
}

QString AlmacenHub::getData(const QString& sitio, int* cantidad, qint64* ultimoId) {
  // Twice a fetch's worth, so that an order crossing the cap is seen whole.
  const int n = registrosPorEntregar(resumirPendientes(sitio, 2 * kRegistrosPorEntrega), kRegistrosPorEntrega,
                                     bytesPorEntrega_);
  const std::vector<RegistroPendiente> filas = n > 0 ? leerPendientes(sitio, n) : std::vector<RegistroPendiente>{};
  const QStringList& nombres = nombresRegistro();
  QStringList registros;
  qint64 total = 0;
  for (const RegistroPendiente& fila : filas) {
    QString r = QStringLiteral("{\"id\":") + textoJSON(QString::number(fila.id));
    // "Campo40" does not travel: the receiving site keeps the hub id there.
    for (int i = 0; i < kCamposRegistro - 1; ++i)
      r += QLatin1Char(',') + textoJSON(nombres[i]) + QLatin1Char(':') + textoJSON(fila.registro.valores[i]);
    r += QLatin1Char('}');
    // Escaped text can outgrow the estimate: the cap still holds, one record always goes.
    if (!registros.isEmpty() && total + r.size() + 1 > bytesPorEntrega_) break;
    total += r.size() + 1;
    registros << r;
    if (ultimoId) *ultimoId = fila.id;
  }
  if (ultimoId && registros.isEmpty()) *ultimoId = 0;
  if (cantidad) *cantidad = static_cast<int>(registros.size());
  return QLatin1Char('[') + registros.join(QLatin1Char(',')) + QLatin1Char(']');
}

ResultadoEnvio AlmacenHub::setData(const QString& sitio, const JsonValor& lote) {
  ResultadoEnvio res;
  if (!lote.esArreglo()) errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the batch is not a list"));
  std::unique_ptr<Transaccion> t = comenzar();
  int posicion = 0;
  for (const JsonValor& e : lote.elementos()) {
    ++posicion;
    // Each record in a savepoint: one that fails is refused and leaves nothing behind, so
    // that a single bad record cannot hold back the rest of the site's queue.
    ResultadoEnvio parcial;
    try {
      std::unique_ptr<Transaccion> registro = comenzar();
      recibir(sitio, e, posicion, parcial);
      registro->confirmar();
    } catch (const ErrorVB& error) {
      res.rechazos << QStringLiteral("element %1: %2").arg(posicion).arg(error.descripcion());
      continue;
    }
    res.aceptados << parcial.aceptados;
    res.nuevos += parcial.nuevos;
    res.repetidos += parcial.repetidos;
    res.acuses += parcial.acuses;
    res.rechazos << parcial.rechazos;
  }
  t->confirmar();
  return res;
}

void AlmacenHub::recibir(const QString& sitio, const JsonValor& e, int posicion, ResultadoEnvio& res) {
  RegistroHub r;
  QString error;
  std::optional<QString> id;
  if (!leerRegistro(e, r, error) || !(id = textoMiembro(e, QStringLiteral("id")))) {
    res.rechazos << QStringLiteral("element %1: %2").arg(posicion).arg(error.isEmpty() ? QStringLiteral("bad id") : error);
    return;
  }
  const QString idLocal = vb::Trim(*id);
  if (idLocal.isEmpty()) {
    res.rechazos << QStringLiteral("element %1: no id").arg(posicion);
    return;
  }
  const QString& servicio = r.valores[kServicio];
  const QString& destino = r.valores[kDestino];
  if (!vb::esTextoNumerico(servicio)) {
    res.rechazos << QStringLiteral("record %1: Servicio \"%2\" is not a number").arg(idLocal, servicio);
    return;
  }
  if (vb::Trim(destino).isEmpty()) {
    res.rechazos << QStringLiteral("record %1: no Destino").arg(idLocal);
    return;
  }
  const bool esAcuse = vb::CDbl(servicio) == registroCambio::kServicioAcuse;
  if (esAcuse && !esIdHub(r.valores[kCampo1])) {
    res.rechazos << QStringLiteral("record %1: acknowledgement of \"%2\", not a hub id").arg(idLocal, r.valores[kCampo1]);
    return;
  }

  const QString firma = huella(r);
  // The addressee binds Enviado into a Boolean column: never hand it an empty text.
  if (vb::Trim(r.valores[kEnviado]).isEmpty()) r.valores[kEnviado] = QStringLiteral("0");
  const std::optional<QString> previa = huellaRecibida(sitio, idLocal);
  if (previa && *previa == firma) {
    ++res.repetidos;
    res.aceptados << idLocal;
    return;
  }

  // Everything that can fail comes first; the result is only counted once it is stored.
  qint64 idHub = 0;
  bool acuseAplicado = false;
  QString nota;
  if (esAcuse) {
    const qint64 acusado = vb::Trim(r.valores[kCampo1]).toLongLong();
    acuseAplicado = aplicarAcuse(sitio, acusado);
    if (!acuseAplicado && pendienteParaOtro(sitio, acusado))
      nota = QStringLiteral("acknowledgement %1 names record %2, which waits for another site: ignored")
                 .arg(idLocal, r.valores[kCampo1]);
  } else {
    const bool paraSitio = destino != QLatin1String(kServidorCentral);
    // The agent acknowledges only records with a positive Tabla: anything else would be
    // delivered again forever, so it stays here.
    const QString& tabla = r.valores[kTabla];
    const bool entregable = vb::esTextoNumerico(tabla) && vb::CDbl(tabla) > 0;
    if (paraSitio && !entregable)
      nota = QStringLiteral("record %1 for %2 kept at the hub: Tabla \"%3\" cannot be acknowledged").arg(idLocal, destino, tabla);
    idHub = guardar(r, sitio, idLocal, paraSitio && entregable);
  }
  // A known pair with another content is a new record under a reused local id.
  anotarRecibido(sitio, idLocal, firma, idHub, previa.has_value());
  if (esAcuse) res.acuses += acuseAplicado ? 1 : 0;
  else ++res.nuevos;
  if (!nota.isEmpty()) res.rechazos << nota;
  res.aceptados << idLocal;
}

int AlmacenHub::inyectar(const QString& texto, QList<qint64>* ids) {
  JsonValor v = leerJSON(texto);
  if (!getErroresJSON().isEmpty())
    errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the file is not valid JSON: ") + getErroresJSON().trimmed());
  if (v.esObjeto()) {
    JsonValor lista = JsonValor::arreglo();
    lista.agregarElemento(v);
    v = lista;
  }
  if (!v.esArreglo()) errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the file holds no list of records"));

  std::unique_ptr<Transaccion> t = comenzar();
  int n = 0;
  for (const JsonValor& e : v.elementos()) {
    ++n;
    RegistroHub r;
    QString error;
    if (!leerRegistro(e, r, error))
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: %2").arg(n).arg(error));
    QString* val = r.valores;
    if (vb::Trim(val[kDestino]).isEmpty())
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: no Destino").arg(n));
    if (!vb::esTextoNumerico(val[kTabla]) || vb::CDbl(val[kTabla]) <= 0)
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: Tabla must be a positive number").arg(n));
    if (val[kServicio].isEmpty()) val[kServicio] = QString::number(registroCambio::kServicioFila);
    if (!vb::esTextoNumerico(val[kServicio]) || vb::CDbl(val[kServicio]) == 0)
      errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("record %1: Servicio must be a number other than 0").arg(n));
    if (val[kFuncion].isEmpty()) val[kFuncion] = QLatin1String(registroCambio::kFuncionAlta);
    if (val[kOrigen].isEmpty()) val[kOrigen] = QLatin1String(kServidorCentral);
    if (val[kEnviado].isEmpty()) val[kEnviado] = QStringLiteral("0");
    const qint64 idHub = guardar(r, QString(), QString(), val[kDestino] != QLatin1String(kServidorCentral));
    if (ids) ids->append(idHub);
  }
  t->confirmar();
  return n;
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
