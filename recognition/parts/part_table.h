// The document's table of parts: creation, deletion with the renumbering of
// the staves, the names printed left of the systems, the instrument entries
// kept per part and those the user stored, and the debug listing.
#pragma once

#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/part_records.h"

// Index of a new part appended to the document's table, -1 when memory ran
// out.
long AddPartRecord(PDFDocument* document);
// Adds parts until `index` exists; false when memory ran out.
bool EnsurePartCount(PDFDocument* document, long index);
// Frees every part's name and abbreviation texts, bars and instrument
// entries, then the table; null does nothing.
void FreePartList(Handle parts);
// Frees every entry's extra data, then the list; null does nothing.
void FreeInstrumentList(Handle entries);
void FreePartInstrumentLists(PDFDocument* document);

// Removes the part, renumbering the later parts and the staves assigned
// to them (and their forced part when it named their part).
void DeletePart(PDFDocument* document, long index);
// Deletes every part that no staff uses.
void DeleteUnusedParts(PDFDocument* document);

// Every part's name from the first system that prints it and its
// abbreviation from a later one.
void CollectPartNames(PDFDocument* document);
void ReversePartNameTails(PDFDocument* document);
// Text of the first named document part group holding the part, or null.
Handle FindGroupNameOfPart(PDFDocument* document, int32_t partIndex);
// The part's display label (UTF-8): the names of the groups holding it and
// its own name, "/"-separated, without control characters.
std::string GetPartLabel(PDFDocument* document, long partIndex);
void ListParts(PDFDocument* document);

// Appends an entry (volume 64) to the part's list; false when memory ran out.
bool AddInstrumentEntry(RecPart* part, int16_t channel, int32_t instrument, int16_t pan, int32_t language);
// In the document's stored list, replaces the entry of the same part or
// appends a copy; false when memory ran out.
bool StorePartInstrument(PDFDocument* document, const InstrumentEntry& entry);
// The stored choices over the first entry of the parts they name.
void ApplyStoredInstruments(PDFDocument* document);
