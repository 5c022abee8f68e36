/*
 * Hands each call made on a double down to the platform beneath it. A call arrives with the
 * Platform* it was made through; parent() takes that pointer back to the enclosing
 * PlatformWrapper, and the parent's entry is called with the same arguments and its result
 * returned. A double puts the table in its base, sets parent and replaces the entries it acts on.
 * The parent must be set before the first call, since it starts out null and is followed
 * unchecked.
 */
#include "doubles/wrapper.h"

namespace pelk::test {
namespace {

Platform* parent(Platform* self) {
  return wrapper_of(self).parent;
}

void console_out(Platform* self, uint8_t ch, bool standard) {
  // The parent goes in as self, not the double. Were self handed on, a parent that is itself a
  // wrapper would find the same parent again and call itself without end.
  parent(self)->console_out(parent(self), ch, standard);
}

int key_in(Platform* self) {
  return parent(self)->key_in(parent(self));
}

void error_out(Platform* self, const char* text) {
  parent(self)->error_out(parent(self), text);
}

int16_t open(Platform* self, const char* name, uint8_t access) {
  return parent(self)->open(parent(self), name, access);
}

int16_t create(Platform* self, const char* name) {
  return parent(self)->create(parent(self), name);
}

uint16_t read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  return parent(self)->read(parent(self), handle, dest, count);
}

uint16_t write(Platform* self, int16_t handle, const void* src,
               uint16_t count) {
  return parent(self)->write(parent(self), handle, src, count);
}

int32_t seek(Platform* self, int16_t handle, uint32_t offset) {
  return parent(self)->seek(parent(self), handle, offset);
}

int16_t close(Platform* self, int16_t handle) {
  return parent(self)->close(parent(self), handle);
}

int16_t attributes(Platform* self, const char* name) {
  return parent(self)->attributes(parent(self), name);
}

int16_t make_directory(Platform* self, const char* name) {
  return parent(self)->make_directory(parent(self), name);
}

char option_character(Platform* self) {
  return parent(self)->option_character(parent(self));
}

int16_t same_file(Platform* self, const char* a, const char* b) {
  return parent(self)->same_file(parent(self), a, b);
}

void exit_program(Platform* self, int code) {
  parent(self)->exit(parent(self), code);
}

int16_t lock_output_directory(Platform* self, const char* output_prefix) {
  return parent(self)->lock_output_directory(parent(self), output_prefix);
}

int64_t probe_output(Platform* self, const char* name, uint8_t intent) {
  return parent(self)->probe_output(parent(self), name, intent);
}

int64_t free_space(Platform* self, const char* directory) {
  return parent(self)->free_space(parent(self), directory);
}

int16_t test_output_directory_lock(Platform* self, const char* output_prefix) {
  return parent(self)->test_output_directory_lock(parent(self), output_prefix);
}

int16_t flush_console(Platform* self) {
  return parent(self)->flush_console(parent(self));
}

}  // namespace

Platform pass_through_table() {
  // Filled by position, so the order must be that of Platform's members. Entries of one signature,
  // such as attributes and make_directory, would still compile if swapped.
  Platform table{console_out,  key_in,         error_out,
                 open,         create,         read,
                 write,        seek,           close,
                 attributes,   make_directory, option_character,
                 same_file,    exit_program,   lock_output_directory,
                 probe_output, free_space,     test_output_directory_lock,
                 flush_console};
  return table;
}

}  // namespace pelk::test
