#include "hub/almacen_hub.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>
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

QString AlmacenHub::getData(const QString& sitio, int* cantidad, qint64* ultimoId) {
  // Twice a fetch's worth, read once, so that an order crossing the cap is seen whole.
  const std::vector<RegistroPendiente> filas = leerPendientes(sitio, 2 * kRegistrosPorEntrega);
  std::vector<RegistroEntrega> resumen;
  resumen.reserve(filas.size());
  for (const RegistroPendiente& p : filas) {
    const QString* v = p.registro.valores;
    qint64 bytes = kBytesFijosPorRegistro;
    for (int i = 0; i < kCamposRegistro - 1; ++i) bytes += v[i].size();
    resumen.push_back({v[kTabla], v[kFuncion], v[kCampo1], v[kCampo1 + 1], v[kCampo1 + 3], v[kCampo1 + 4],
                       v[kCampo1 + 5], bytes});
  }
  const int n = filas.empty() ? 0 : registrosPorEntregar(resumen, kRegistrosPorEntrega, bytesPorEntrega_);
  const QStringList& nombres = nombresRegistro();
  // The reply is written straight into one text: no text of its own per member or record.
  QString salida;
  qint64 estimado = 2;
  for (int i = 0; i < n; ++i) estimado += resumen[static_cast<size_t>(i)].bytes;
  salida.reserve(static_cast<qsizetype>(std::min(estimado, bytesPorEntrega_ + 2)));
  salida += QLatin1Char('[');
  int entregados = 0;
  qint64 total = 0;
  for (int i = 0; i < n; ++i) {
    const RegistroPendiente& fila = filas[static_cast<size_t>(i)];
    const qsizetype antes = salida.size();
    if (entregados > 0) salida += QLatin1Char(',');
    const qsizetype inicio = salida.size();
    salida += QLatin1String("{\"id\":\"");
    salida += QString::number(fila.id);
    salida += QLatin1Char('"');
    // "Campo40" does not travel: the receiving site keeps the hub id there.
    for (int c = 0; c < kCamposRegistro - 1; ++c) {
      salida += QLatin1String(",\"");
      agregarTextoJSONIntacto(salida, nombres[c]);
      salida += QLatin1String("\":\"");
      agregarTextoJSONIntacto(salida, fila.registro.valores[c]);
      salida += QLatin1Char('"');
    }
    salida += QLatin1Char('}');
    const qsizetype largo = salida.size() - inicio;
    // Escaped text can outgrow the estimate: the cap still holds, one record always goes.
    if (entregados > 0 && total + largo + 1 > bytesPorEntrega_) {
      salida.truncate(antes);
      break;
    }
    total += largo + 1;
    ++entregados;
    if (ultimoId) *ultimoId = fila.id;
  }
  salida += QLatin1Char(']');
  if (ultimoId && entregados == 0) *ultimoId = 0;
  if (cantidad) *cantidad = entregados;
  return salida;
}

ResultadoEnvio AlmacenHub::setData(const QString& sitio, const JsonValor& lote) {
  if (!lote.esArreglo())
    errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("the batch is not a list"));
  // First every element is read and checked; then what is left is written, all in one go
  // where the engine can, else one element at a time.
  struct Paso {
    QString rechazo;  // refused before anything was written
    int elemento = -1;
  };
  std::vector<Paso> pasos;
  std::vector<ElementoLote> elementos;
  QSet<QString> ids;
  QSet<qint64> acusados;
  bool unico = true;  // no local id, and no acknowledged hub id, twice in the batch
  int posicion = 0;
  for (const JsonValor& e : lote.elementos()) {
    ++posicion;
    Paso paso;
    ElementoLote el;
    bool leido = false;
    try {
      leido = leerElemento(e, posicion, el, paso.rechazo);
    } catch (const ErrorVB& error) {
      paso.rechazo = QStringLiteral("element %1: %2").arg(posicion).arg(error.descripcion());
    }
    if (leido) {
      unico = unico && !ids.contains(el.idLocal) && !(el.acuse && acusados.contains(el.acusado));
      ids.insert(el.idLocal);
      if (el.acuse) acusados.insert(el.acusado);
      paso.elemento = static_cast<int>(elementos.size());
      elementos.push_back(std::move(el));
    }
    pasos.push_back(std::move(paso));
  }

  std::vector<EscritoLote> escritos(elementos.size());
  bool hecho = false;
  if (unico && !elementos.empty()) {
    try {
      std::unique_ptr<Transaccion> t = comenzar();
      hecho = escribirLote(sitio, elementos, escritos);
      if (hecho) t->confirmar();
    } catch (const ErrorVB&) {
      // Another hub took one of the pairs meanwhile, or one record cannot be stored: one at
      // a time, each element's fate is its own.
      hecho = false;
    }
  }
  if (!hecho) {
    escritos.assign(elementos.size(), EscritoLote{});
    std::unique_ptr<Transaccion> t = comenzar();
    for (size_t i = 0; i < elementos.size(); ++i) {
      // Each record in a savepoint: one that fails is refused and leaves nothing behind, so
      // that a single bad record cannot hold back the rest of the site's queue.
      try {
        std::unique_ptr<Transaccion> registro = comenzar();
        escribirElemento(sitio, elementos[i], escritos[i], huellaRecibida(sitio, elementos[i].idLocal));
        registro->confirmar();
      } catch (const ErrorVB& error) {
        escritos[i].error = error.descripcion();
      }
    }
    t->confirmar();
  }

  ResultadoEnvio res;
  posicion = 0;
  for (const Paso& paso : pasos) {
    ++posicion;
    if (paso.elemento < 0) {
      res.rechazos << paso.rechazo;
      continue;
    }
    const ElementoLote& el = elementos[static_cast<size_t>(paso.elemento)];
    const EscritoLote& w = escritos[static_cast<size_t>(paso.elemento)];
    if (!w.error.isEmpty()) {
      res.rechazos << QStringLiteral("element %1: %2").arg(posicion).arg(w.error);
      continue;
    }
    if (w.repetido)
      ++res.repetidos;
    else if (el.acuse)
      res.acuses += w.acuseAplicado ? 1 : 0;
    else
      ++res.nuevos;
    if (!w.nota.isEmpty()) res.rechazos << w.nota;
    res.aceptados << el.idLocal;
  }
  return res;
}

bool AlmacenHub::escribirLote(const QString& sitio, const std::vector<ElementoLote>& elementos,
                              std::vector<EscritoLote>& escritos) {
  // The pairs read in one go, then each element written without a savepoint of its own.
  QStringList ids;
  for (const ElementoLote& el : elementos) ids << el.idLocal;
  const QHash<QString, QString> previas = huellasRecibidas(sitio, ids);
  for (size_t i = 0; i < elementos.size(); ++i) {
    const auto previa = previas.constFind(elementos[i].idLocal);
    escribirElemento(sitio, elementos[i], escritos[i],
                     previa == previas.constEnd() ? std::nullopt : std::optional<QString>(*previa));
  }
  return true;
}

QHash<QString, QString> AlmacenHub::huellasRecibidas(const QString& sitio, const QStringList& idsLocales) {
  QHash<QString, QString> huellas;
  for (const QString& id : idsLocales)
    if (const std::optional<QString> h = huellaRecibida(sitio, id)) huellas.insert(id, *h);
  return huellas;
}

bool AlmacenHub::leerElemento(const JsonValor& e, int posicion, ElementoLote& el, QString& rechazo) {
  RegistroHub& r = el.registro;
  QString error;
  std::optional<QString> id;
  if (!leerRegistro(e, r, error) || !(id = textoMiembro(e, QStringLiteral("id")))) {
    rechazo = QStringLiteral("element %1: %2")
                  .arg(posicion)
                  .arg(error.isEmpty() ? QStringLiteral("bad id") : error);
    return false;
  }
  const QString idLocal = vb::Trim(*id);
  if (idLocal.isEmpty()) {
    rechazo = QStringLiteral("element %1: no id").arg(posicion);
    return false;
  }
  const QString& servicio = r.valores[kServicio];
  const QString& destino = r.valores[kDestino];
  if (!vb::esTextoNumerico(servicio)) {
    rechazo = QStringLiteral("record %1: Servicio \"%2\" is not a number").arg(idLocal, servicio);
    return false;
  }
  if (vb::Trim(destino).isEmpty()) {
    rechazo = QStringLiteral("record %1: no Destino").arg(idLocal);
    return false;
  }
  el.acuse = vb::CDbl(servicio) == registroCambio::kServicioAcuse;
  if (el.acuse && !esIdHub(r.valores[kCampo1])) {
    rechazo =
        QStringLiteral("record %1: acknowledgement of \"%2\", not a hub id").arg(idLocal, r.valores[kCampo1]);
    return false;
  }
  el.idLocal = idLocal;
  el.huella = huella(r);
  // The addressee binds Enviado into a Boolean column: never hand it an empty text.
  if (vb::Trim(r.valores[kEnviado]).isEmpty()) r.valores[kEnviado] = QStringLiteral("0");
  if (el.acuse) {
    el.acusado = vb::Trim(r.valores[kCampo1]).toLongLong();
    return true;
  }
  const bool paraSitio = destino != QLatin1String(kServidorCentral);
  // The agent acknowledges only records with a positive Tabla: anything else would be
  // delivered again forever, so it stays here.
  const QString& tabla = r.valores[kTabla];
  const bool entregable = vb::esTextoNumerico(tabla) && vb::CDbl(tabla) > 0;
  if (paraSitio && !entregable)
    el.notaRetenido = QStringLiteral("record %1 for %2 kept at the hub: Tabla \"%3\" cannot be acknowledged")
                          .arg(idLocal, destino, tabla);
  el.pendiente = paraSitio && entregable;
  return true;
}

QString AlmacenHub::notaAcuseAjeno(const ElementoLote& el) {
  return QStringLiteral("acknowledgement %1 names record %2, which waits for another site: ignored")
      .arg(el.idLocal)
      .arg(el.acusado);
}

void AlmacenHub::escribirElemento(const QString& sitio, const ElementoLote& el, EscritoLote& w,
                                  const std::optional<QString>& previa) {
  if (previa && *previa == el.huella) {
    w.repetido = true;
    return;
  }
  // Everything that can fail comes first; the result is only counted once it is stored.
  qint64 idHub = 0;
  if (el.acuse) {
    w.acuseAplicado = aplicarAcuse(sitio, el.acusado);
    if (!w.acuseAplicado && pendienteParaOtro(sitio, el.acusado)) w.nota = notaAcuseAjeno(el);
  } else {
    w.nota = el.notaRetenido;
    idHub = guardar(el.registro, sitio, el.idLocal, el.pendiente);
  }
  // A known pair with another content is a new record under a reused local id.
  anotarRecibido(sitio, el.idLocal, el.huella, idHub, previa.has_value());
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
