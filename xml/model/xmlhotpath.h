// The functions that run for every element, attribute and text of a parse
// (the scanner's callbacks on the handler and what they call, the parse
// items, the text conversion, the worker's scan loop), and for every node
// of a write (the tree walk, the write items, the output of tags and
// values), are marked hot: the compiler gathers them in the library's hot
// text, apart from the code that runs seldom, so that each path fills few
// instruction-cache lines. Where a hot function lies then moves only with
// the hot code before it, not with every change elsewhere in the plug-in.
#ifndef XMLHOTPATH_H
#define XMLHOTPATH_H

#define XML_PARSE_HOT [[gnu::hot]]
#define XML_WRITE_HOT [[gnu::hot]]

#endif
