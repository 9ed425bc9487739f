/*
 * Holds a Python program as a raw string. Its arguments are base names: for each it reads
 * name.json and writes name.pdf, so whatever writes the JSON must use the keys read here. The
 * page's styles and single frame come first, then its elements become flowables in list order in
 * one story, which doc.build lays out. The nested helpers table() and level() build what several
 * element kinds share, and 'beside' puts a table() inside a level(). An absent key or an unknown
 * font or page size raises KeyError, which ends the run before later names are handled; an unknown
 * element type adds nothing.
 */
#pragma once

// The ReportLab script of the composed pages (PdfReadingOrderComposedPages.h). It sets the
// business pages' parts that the composer draws, with what the business pages' script has no
// word for: tables whose columns are set left, right or centred, as wide as their text, the
// page's width or widths of their own with cells that wrap; a résumé's entries; paragraphs in
// two balanced columns; a table beside a paragraph. A script of its own, so that the PDFs of the
// other families, kept under a hash of the script that made them, stay as they are.

namespace quillmere::bench::pdf {

// The text must never contain a closing parenthesis followed by a double quote, which would end
// the raw string, so the Python keeps to single quotes. With 400 points of room, natural widths of
// 60 and 40 under 'page' scale by 4 to 240 and 160; if they exceed the room, the factor stays 1.
// Under 'set', a share of 0.2 gives 80, but an unwrapped column needing 95 gets 95, so the total
// can pass the room. Header FONT commands follow the general one because later style commands
// override earlier ones. Every element after the first needs 'close', since its predecessor reads
// it for the gap.
inline const char* const composedReportlabScript = R"(
import sys, json
from xml.sax.saxutils import escape
from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER, TA_JUSTIFY, TA_LEFT, TA_RIGHT
from reportlab.lib.pagesizes import A4, A5, letter
from reportlab.lib.styles import ParagraphStyle
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.platypus import (BaseDocTemplate, Frame, PageTemplate, Paragraph, Spacer, Table,
                                TableStyle)
from reportlab.platypus.flowables import BalancedColumns
pages = {'A4': A4, 'A5': A5, 'letter': letter}
alignments = {'LEFT': TA_LEFT, 'RIGHT': TA_RIGHT, 'CENTER': TA_CENTER}

def composed_page(name, spec):
    size, font = spec['fontSize'], spec['font']
    bold = {'Helvetica': 'Helvetica-Bold', 'Times-Roman': 'Times-Bold'}[font]
    body = ParagraphStyle('body', fontName=font, fontSize=size, leading=size * spec['leading'],
                          spaceAfter=spec['spaceAfter'],
                          alignment=TA_JUSTIFY if spec['justified'] else TA_LEFT)
    cell = ParagraphStyle('cell', parent=body, spaceAfter=0, alignment=TA_LEFT)
    heading = ParagraphStyle('heading', parent=body, fontName=bold, fontSize=size + 4,
                             leading=(size + 4) * 1.25, spaceAfter=8, alignment=TA_LEFT)
    width, height = pages[spec['page']]
    margin, pad, above = spec['margin'], spec['padding'], spec['paddingAbove']
    inner = width - 2 * margin
    doc = BaseDocTemplate(name + '.pdf', pagesize=(width, height), leftMargin=margin,
                          rightMargin=margin, topMargin=margin, bottomMargin=margin)
    # Balanced columns find their frame by its name.
    doc.addPageTemplates([PageTemplate('page', [Frame(margin, margin, inner, height - 2 * margin,
                                                      leftPadding=0, rightPadding=0,
                                                      topPadding=0, bottomPadding=0,
                                                      id='body')])])
    def lines(texts, style):
        return Paragraph('<br/>'.join(escape(t) for t in texts), style)
    # A table within `room` points: as wide as its text, spread over the room in proportion, or
    # each column its share of the room; a cell that does not wrap keeps at least its text's
    # width, so that no text runs into the next cell.
    def table(part, room):
        rows, header = part['rows'], part['header']
        columns = len(rows[0])
        natural = [max(stringWidth(row[c], bold if header and r == 0 else font, size)
                       for r, row in enumerate(rows)) + 2 * pad for c in range(columns)]
        widths = None
        if part['width'] == 'page':
            widths = [w * max(1, room / sum(natural)) for w in natural]
        elif part['width'] == 'set':
            widths = [room * share if part['wraps'][c] else max(room * share, natural[c])
                      for c, share in enumerate(part['widths'])]
        style = [('FONT', (0, 0), (-1, -1), font, size), ('VALIGN', (0, 0), (-1, -1), 'TOP'),
                 ('LEFTPADDING', (0, 0), (-1, -1), pad), ('RIGHTPADDING', (0, 0), (-1, -1), pad),
                 ('TOPPADDING', (0, 0), (-1, -1), above),
                 ('BOTTOMPADDING', (0, 0), (-1, -1), above)]
        for c, align in enumerate(part['aligns']):
            style.append(('ALIGN', (c, 0), (c, -1), align))
        if header:
            style.append(('FONT', (0, 0), (-1, 0), bold, size))
        if part['ruled']:
            style.append(('GRID', (0, 0), (-1, -1), 0.5, colors.grey))
        cells = [[Paragraph(escape(text), ParagraphStyle(
                      'wrapped', parent=cell, alignment=alignments[part['aligns'][c]]))
                  if part['wraps'][c] and not (header and r == 0) else text
                  for c, text in enumerate(row)] for r, row in enumerate(rows)]
        result = Table(cells, colWidths=widths, hAlign='LEFT')
        result.setStyle(TableStyle(style))
        return result
    def level(cells, widths, style=()):
        result = Table([cells], colWidths=widths, hAlign='LEFT')
        result.setStyle(TableStyle([('VALIGN', (0, 0), (-1, -1), 'TOP'),
                                    ('LEFTPADDING', (0, 0), (-1, -1), 0),
                                    ('RIGHTPADDING', (0, 0), (-1, -1), 0)] + list(style)))
        return result
    story = []
    parts = spec['elements']
    for at, part in enumerate(parts):
        kind = part['type']
        # No space under a table that a block is set right against.
        gap = [] if at + 1 < len(parts) and parts[at + 1]['close'] else [Spacer(1, size)]
        if kind == 'heading':
            story.append(Paragraph(escape(part['lines'][0]), heading))
        elif kind == 'block':
            story.append(lines(part['lines'], cell if part['close'] else body))
        elif kind == 'paragraph':
            story.append(Paragraph(escape(part['lines'][0]), cell if part['close'] else body))
        elif kind == 'side':
            share = part['share'] / 100
            flush = ParagraphStyle('flush', parent=cell,
                                   alignment=TA_RIGHT if part['rightAligned'] else TA_LEFT)
            story += [level([lines(part['lines'], cell), lines(part['right'], flush)],
                            [inner * (1 - share), inner * share]), Spacer(1, 2 * size)]
        elif kind == 'table':
            story += [table(part, inner)] + gap
        elif kind == 'beside':
            share, space = part['share'] / 100, (part['layout'] + 1) * size
            text = Paragraph(escape(part['lines'][0]), cell)
            if part['rightAligned']:
                story.append(level([text, table(part, inner * share)],
                                   [inner * (1 - share), inner * share],
                                   [('RIGHTPADDING', (0, 0), (0, 0), space)]))
            else:
                story.append(level([table(part, inner * share - space), text],
                                   [inner * share, inner * (1 - share)]))
            story += gap
        elif kind == 'entries':
            for entry in part['rows']:
                style = [('ALIGN', (1, 0), (1, -1), 'RIGHT'), ('FONT', (0, 0), (-1, -1), font, size),
                         ('TOPPADDING', (0, 0), (-1, -1), 0 if part['layout'] == 0 else above),
                         ('BOTTOMPADDING', (0, 0), (-1, -1), 0 if part['layout'] == 0 else above)]
                if part['header']:
                    style.append(('FONT', (0, 0), (0, 0), bold, size))
                ends = Table([entry[0:2], entry[2:4]], colWidths=[inner * 0.66, inner * 0.34],
                             hAlign='LEFT')
                ends.setStyle(TableStyle(style + [('LEFTPADDING', (0, 0), (-1, -1), 0),
                                                  ('RIGHTPADDING', (0, 0), (-1, -1), 0)]))
                story.append(ends)
                if len(entry) > 4 and entry[4]:
                    story.append(Paragraph(escape(entry[4]), cell))
                story.append(Spacer(1, size * 0.8))
        elif kind == 'columns':
            story += [BalancedColumns([Paragraph(escape(text), body) for text in part['lines']],
                                      nCols=2, innerPadding=(part['layout'] + 1) * size)] + gap
    doc.build(story)

for name in sys.argv[1:]:
    with open(name + '.json', encoding='utf-8') as f:
        composed_page(name, json.load(f))
)";

} // namespace quillmere::bench::pdf
