// The memory and string functions: the program's own calls, and the copies
// and fills the compiler emits for structs and arrays.
#include <cstring>

extern "C" {

void* memcpy(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  while (count-- > 0) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (count-- > 0) *d++ = *s++;
  } else {
    while (count-- > 0) d[count] = s[count];
  }
  return dest;
}

void* memset(void* dest, int value, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (count-- > 0) *d++ = static_cast<unsigned char>(value);
  return dest;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (; count > 0; --count, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

int strcmp(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  const unsigned char p = static_cast<unsigned char>(*a);
  const unsigned char q = static_cast<unsigned char>(*b);
  return p == q ? 0 : (p < q ? -1 : 1);
}

char* strcpy(char* dest, const char* src) {
  char* d = dest;
  while ((*d++ = *src++) != '\0') {
  }
  return dest;
}

// Fills the rest of dest with zeros, and leaves it unterminated when src
// is count characters or longer, as the standard one does.
char* strncpy(char* dest, const char* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != '\0'; ++i) dest[i] = src[i];
  for (; i < count; ++i) dest[i] = '\0';
  return dest;
}

void* memchr(const void* area, int value, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(area);
  for (; count > 0; --count, ++p)
    if (*p == static_cast<unsigned char>(value))
      return const_cast<unsigned char*>(p);
  return nullptr;
}

}  // extern "C"
