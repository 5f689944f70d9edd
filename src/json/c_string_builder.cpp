/*
 * Implements the chunked builder. Each change first calls crecer, which widens buffer_ by whole
 * chunks, and then writes into the raw characters. The part of buffer_ past length_ is kept as
 * spaces, which setTheString and Remove restore after the content shrinks.
 */
#include "json/c_string_builder.h"

#include <algorithm>
#include <cstring>

#include "core/errores.h"

void cStringBuilder::setChunkSize(int32_t n) {
  // A chunk of zero characters would make growth loop forever.
  if (n < 1) errores::lanzar(5, QStringLiteral("Invalid procedure call or argument"));
  chunkSize_ = n;
}

QString cStringBuilder::toString() const {
  // Empty content gives a null text rather than a slice of the filler.
  if (length_ == 0) return QString();
  return QString(buffer_.constData(), length_);
}

void cStringBuilder::setTheString(const QString& s) {
  if (s.isEmpty()) {
    Clear();
    return;
  }
  crecer(s.size());
  std::memcpy(buffer_.data(), s.constData(), sizeof(QChar) * static_cast<size_t>(s.size()));
  // Keep the filler after a shorter content.
  for (qsizetype i = s.size(); i < length_; ++i) buffer_[i] = QLatin1Char(' ');
  length_ = static_cast<int32_t>(s.size());
}

void cStringBuilder::Clear() {
  buffer_.clear();
  buffer_.squeeze();
  length_ = 0;
  capacity_ = 0;
}

void cStringBuilder::crecer(int64_t necesario) {
  if (necesario > kLongitudMaxima) errores::lanzar(errores::kDesbordamiento);
  if (capacity_ >= necesario) return;
  // Rounds the shortfall up to whole chunks: from capacity 0 with chunk 8192, needing 10000 gives
  // 2 chunks, a capacity of 16384. The result never passes kLongitudMaxima.
  const int64_t pasos = (necesario - capacity_ + chunkSize_ - 1) / chunkSize_;
  const int64_t nueva = std::min<int64_t>(capacity_ + pasos * chunkSize_, kLongitudMaxima);
  buffer_.resize(static_cast<qsizetype>(nueva), QLatin1Char(' '));
  capacity_ = static_cast<int32_t>(nueva);
}

void cStringBuilder::Append(QStringView s) {
  if (s.isEmpty()) return;
  crecer(int64_t{length_} + s.size());
  std::memcpy(buffer_.data() + length_, s.data(), sizeof(QChar) * static_cast<size_t>(s.size()));
  length_ += static_cast<int32_t>(s.size());
}

void cStringBuilder::Append(QLatin1StringView s) {
  if (s.isEmpty()) return;
  crecer(int64_t{length_} + s.size());
  QChar* destino = buffer_.data() + length_;
  for (qsizetype i = 0; i < s.size(); ++i) destino[i] = QLatin1Char(s[i]);
  length_ += static_cast<int32_t>(s.size());
}

void cStringBuilder::Append(QChar c) {
  // Only a full buffer takes the growth path, which keeps single-character appends cheap.
  if (length_ >= capacity_) crecer(int64_t{length_} + 1);
  buffer_.data()[length_++] = c;
}

void cStringBuilder::AppendNL(QStringView s) {
  Append(s);
  Append(QLatin1StringView("\r\n"));
}

void cStringBuilder::Insert(int32_t iIndex, QStringView s) {
  if (iIndex < 0 || iIndex > length_) errores::lanzar(errores::kSubindiceFueraDeRango);
  if (s.isEmpty()) return;
  // Copy first: the text may be a view into this very buffer.
  const QString texto = s.toString();
  crecer(int64_t{length_} + texto.size());
  // The pointer is taken after crecer, because resizing may move the buffer.
  QChar* datos = buffer_.data();
  std::memmove(datos + iIndex + texto.size(), datos + iIndex, sizeof(QChar) * static_cast<size_t>(length_ - iIndex));
  std::memcpy(datos + iIndex, texto.constData(), sizeof(QChar) * static_cast<size_t>(texto.size()));
  length_ += static_cast<int32_t>(texto.size());
}

void cStringBuilder::Remove(int32_t iIndex, int32_t lLen) {
  if (iIndex < 0 || lLen < 0 || iIndex > length_ || int64_t{iIndex} + lLen > length_)
    errores::lanzar(errores::kSubindiceFueraDeRango);
  if (lLen == 0) return;
  QChar* datos = buffer_.data();
  std::memmove(datos + iIndex, datos + iIndex + lLen, sizeof(QChar) * static_cast<size_t>(length_ - iIndex - lLen));
  // The vacated tail is refilled with spaces: "abcdef" with Remove(1, 2) leaves "adef", with
  // positions 4 and 5 back to filler.
  for (int32_t i = length_ - lLen; i < length_; ++i) datos[i] = QLatin1Char(' ');
  length_ -= lLen;
}

int32_t cStringBuilder::Find(QStringView sToFind, int32_t lStartIndex, int compare) const {
  // Converts the 1-based start to an offset. The search runs over the whole buffer, filler
  // included, and the found offset is turned back to 1-based before the length test.
  const qsizetype desde = std::max<int32_t>(lStartIndex, 1) - 1;
  if (desde > buffer_.size()) return 0;
  const qsizetype p =
      QStringView(buffer_).indexOf(sToFind, desde, compare == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive);
  if (p < 0) return 0;
  const qsizetype posicion = p + 1;
  return posicion < length_ ? static_cast<int32_t>(posicion) : 0;
}

void cStringBuilder::HeapMinimize() {
  while (capacity_ - length_ > chunkSize_) capacity_ -= chunkSize_;
  buffer_.truncate(capacity_);
  buffer_.squeeze();
}
