#include "queue/envio_lotes.h"

#include <algorithm>

#include "core/puertos.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registros_fallidos.h"

namespace {

// The form fields and headers around the batch in a request.
constexpr qint64 kMargenPeticion = 1024;

// Refusals that say something about the batch. Others (authentication, route, time-out,
// rate limit) would refuse any batch: the batch is sent again unchanged, as after a 5xx.
bool rechazaElLote(int codigo) {
  switch (codigo) {
    case 401: case 403: case 404: case 405: case 407: case 408: case 429: return false;
    default: return codigo >= 400 && codigo < 500;
  }
}

}  // namespace

EnvioPorLotes::EnvioPorLotes(ColaComunicaciones& cola, RegistrosFallidos& fallidos, Avisos& avisos, Reloj& reloj)
    : cola_(cola), fallidos_(fallidos), avisos_(avisos), reloj_(reloj), tamano_(ColaComunicaciones::kRegistrosPorLote) {}

void EnvioPorLotes::setMaximoBytes(qint64 bytes) { maximoConfigurado_ = bytes > 0 ? bytes : kMaximoBytesPorDefecto; }

void EnvioPorLotes::anunciarLimite(qint64 bytes) {
  if (bytes > 0) limiteServidor_ = bytes;
}

qint64 EnvioPorLotes::maximoBytes() const {
  const qint64 cap = limiteServidor_ > 0 ? std::min(maximoConfigurado_, limiteServidor_) : maximoConfigurado_;
  return std::max<qint64>(cap - kMargenPeticion, 1);
}

QString EnvioPorLotes::siguienteLote() {
  const qint64 maximo = maximoBytes();
  int n = tamano_;
  for (;;) {
    ColaComunicaciones::LoteSalida lote = cola_.getLote(n);
    // Characters stand for bytes: the wire is single-byte Windows-1252.
    if (lote.ids.empty() || lote.texto.size() <= maximo) {
      // Large records: the next batch starts from the count that fitted.
      tamano_ = std::min(tamano_, std::max(n, static_cast<int>(lote.ids.size())));
      ids_ = std::move(lote.ids);
      bytes_ = lote.texto.size();
      return lote.texto;
    }
    if (lote.ids.size() > 1) {
      n = std::max(1, static_cast<int>(lote.ids.size()) / 2);
      continue;
    }
    apartar(lote.ids.front(), QStringLiteral("el registro ocupa %1 bytes, más de los %2 que admite un envío")
                                  .arg(lote.texto.size())
                                  .arg(maximo));
    n = tamano_;
  }
}

void EnvioPorLotes::respuesta(int codigo, const QString& motivo) {
  const QString razon = QStringLiteral("HTTP %1%2").arg(codigo).arg(motivo.isEmpty() ? QString() : QStringLiteral(": ") + motivo);
  if (codigo == 200) {
    tamano_ = std::min(ColaComunicaciones::kRegistrosPorLote, tamano_ * 2);
  } else if (rechazaElLote(codigo) && !ids_.empty()) {
    // A request too large for the server: later batches stay below what it refused.
    if (codigo == 413 && bytes_ > 1) {
      const qint64 rechazado = bytes_ + kMargenPeticion - 1;
      limiteServidor_ = limiteServidor_ > 0 ? std::min(limiteServidor_, rechazado) : rechazado;
    }
    if (ids_.size() > 1) {
      tamano_ = std::max(1, static_cast<int>(ids_.size()) / 2);
      avisos_.escribirConsola(QStringLiteral("El servidor rechazó el lote de %1 registros (%2): se enviarán lotes de %3")
                                  .arg(ids_.size())
                                  .arg(razon)
                                  .arg(tamano_));
    } else {
      apartar(ids_.front(), QStringLiteral("rechazado por el servidor: ") + razon);
    }
  }
  ids_.clear();
  bytes_ = 0;
}

void EnvioPorLotes::apartar(int32_t id, const QString& motivo) {
  fallidos_.apartar(id, RegistrosFallidos::kEnviar, motivo, reloj_.ahora());
  avisos_.escribirConsola(QStringLiteral("Registro %1 apartado sin enviar: %2").arg(id).arg(motivo));
}
