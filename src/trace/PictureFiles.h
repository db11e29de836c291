// The picture files of the schedulers (the energy, the temperature and the
// best energy against the iteration): the points are collected in memory
// and handed to the file in whole lines, each point formatted as the
// stream's default output would write it. The schedulers that have files
// open are registered, so that exit() still writes what they collected.
// Internal to the library; the streams and their buffers are the
// scheduler's members.
#ifndef QUENCHEL_PICTUREFILES_H
#define QUENCHEL_PICTUREFILES_H

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

class SA_Scheduler;

// A file's buffer holds its collected lines in the first `used` characters
// of `text` (the scheduler's PictureLines).

// Creates (or truncates) a picture file and readies its buffer; true when
// the file is open.
bool OpenPictureFile(std::ofstream& file, std::vector<char>& text, std::size_t& used,
                     const std::string& name);

// Adds the point "x y" to the buffer, writing the buffer once it is full.
void AppendPoint(std::ofstream& file, std::vector<char>& text, std::size_t& used, unsigned long x, float y);

// Writes the collected lines to the file and empties the buffer.
void WriteLines(std::ofstream& file, std::vector<char>& text, std::size_t& used);

// The schedulers whose picture files are written at exit: added when they
// open files, removed when they are destroyed.
void AddToSchedulersWithPictures(SA_Scheduler* s);
void RemoveFromSchedulersWithPictures(SA_Scheduler* s);
const std::vector<SA_Scheduler*>& SchedulersWithPictures();

#endif
