#include "formats/annotated/annotation_writer.h"

void writeAnnotation(const Feature&, CharWriter&) {}
void writeAnnotation(const SequenceSet&, CharWriter&) {}
