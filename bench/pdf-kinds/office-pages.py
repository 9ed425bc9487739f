#!/usr/bin/env python3
"""Draw business pages of several kinds at random, with what must read whole written beside each.

Usage: office-pages.py KIND SEED COUNT OUTDIR
Writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json ({maker, units, paras, blocks}).

  timesheet   a weekly or fortnightly timesheet: who and which period, the hours by day, totals
  expenses    an expense report: claimant and report details, dated receipts, mileage, totals
  commission  a sales rep's commission statement: deals booked, rates, adjustments, what is payable
  ratecard    a courier rate card: prices by weight band and zone, services, surcharges, notes
  pipeline    a pipeline report: open opportunities by stage, subtotals, a weighted forecast
  schedule    a training calendar or event agenda: dates, times, sessions, trainers, rooms, fees
  payslip     a pay slip: employer and employee blocks, pay details, earnings, deductions, net pay
  renewal     a renewal notice: the customer beside the notice's details, paragraphs, the table

Each kind builds a small page model (titles, paragraphs, side-by-side blocks, tables) from the
seed; one of four makers (WeasyPrint, ReportLab, groff -ms/tbl, pdflatex) sets it the way that
maker would naturally set such a page. The truth is taken from the model, never from the PDF.
"""
import sys, os, json, random, subprocess, tempfile, html, datetime, shutil

KINDS = {}


def kind(f):
    KINDS[f.__name__[2:]] = f
    return f


# ---------------------------------------------------------------- words

FIRST = ('Olivia Liam Priya Marcus Hannah Tomasz Aisha Daniel Grace Rafael Sofia Ethan Chloe Kwame Isabel Oscar '
         'Nadia Peter Ruth Samuel Yuki Fiona Gareth Leah Martin Elena Callum Zara Victor Amelia Hugo Imogen Joel '
         'Keira Luca Megan Noah Orla Reuben Tessa Bernard Carmen Dmitri Esther Felix Gemma Harvey Ingrid').split()
LAST = ('Whitfield Okafor Brennan Castillo Novak Sharma Lindqvist Harrington Mbeki Fairbanks Duarte Kowalski '
        'Ashworth Pemberton Nakamura Holloway Grieve Moreau Adebayo Thornton Vasquez Ellison Ruiz Fletcher Dunmore '
        'Kessler Marsh Odhiambo Quinn Sutherland Blackwood Carver Delacroix Eastwood Garland Hendry Ibsen Jarvis').split()
CO1 = ('Northgate Bramley Harbourline Copperfield Ashdown Kestrel Meridian Halcyon Brightwater Redwood Ironbridge '
       'Silverleaf Oakham Lakeside Summit Fenwick Pinecrest Westbury Calder Thistle Larkspur Greystone Morrow '
       'Elmstead Foxglove Granite Harrowgate Juniper Blue\u00a0Heron').split()
CO2 = ('Logistics|Analytics|Foods|Engineering|Health|Retail Group|Systems|Supplies|Dental Care|Interiors|Media|'
       'Packaging|Labs|Hotels|Builders|Outdoor|Pharma|Print Works|Veterinary|Textiles|Consulting|Electrical').split('|')
CO3 = ['Ltd', 'Inc.', 'LLC', 'plc', 'Co.', '', '', 'Limited', 'Corp.']
STREETS = ('Market Street|Riverside Drive|Kings Road|Elm Avenue|Station Approach|Commerce Way|Harbour Road|Mill Lane|'
           'Park Row|Victoria Street|Lakeview Boulevard|Canal Wharf|Chapel Walk|Orchard Close|Granby Street|'
           'Union Square|Quarry Hill|Bridge End|Foundry Lane|Cathedral Road').split('|')
UK = [('Leeds', 'LS1 4DY'), ('Bristol', 'BS1 6QF'), ('Manchester', 'M2 3AW'), ('York', 'YO1 7HB'),
      ('Norwich', 'NR2 1RT'), ('Cardiff', 'CF10 1EP'), ('Glasgow', 'G2 8LU'), ('Reading', 'RG1 3BD'),
      ('Exeter', 'EX1 1HB'), ('Nottingham', 'NG1 5FW'), ('Sheffield', 'S1 2GH'), ('Bath', 'BA1 1SU')]
US = [('Denver', 'CO', '80202'), ('Austin', 'TX', '78701'), ('Portland', 'OR', '97204'), ('Columbus', 'OH', '43215'),
      ('Raleigh', 'NC', '27601'), ('Madison', 'WI', '53703'), ('Boise', 'ID', '83702'), ('Tucson', 'AZ', '85701'),
      ('Albany', 'NY', '12207'), ('Omaha', 'NE', '68102'), ('Spokane', 'WA', '99201'), ('Savannah', 'GA', '31401')]
EU = [('Dublin', 'D02 X285', 'Ireland'), ('Rotterdam', '3011 AB', 'Netherlands'), ('Antwerp', '2000', 'Belgium'),
      ('Lyon', '69002', 'France'), ('Hamburg', '20095', 'Germany'), ('Porto', '4050-262', 'Portugal'),
      ('Cork', 'T12 K8AF', 'Ireland'), ('Utrecht', '3511 LX', 'Netherlands')]
PRODUCTS = ('Field Service Suite|Analytics Cloud|Inventory Pro|Contact Centre Seat|Payroll Module|Fleet Tracker|'
            'Data Backup 2 TB|Secure Email Gateway|Point of Sale Terminal|Helpdesk Agent Licence|Forecasting Add-on|'
            'Document Vault|Route Planner|Quality Audit App|Shift Scheduler|Customer Portal|E-signature Bundle|'
            'Warehouse Scanner Pack|Survey Builder|Expense Capture').split('|')
MONTHS = 'January February March April May June July August September October November December'.split()


def person(r):
    return r.choice(FIRST) + ' ' + r.choice(LAST)


def company(r):
    s = r.choice(CO1).replace('\u00a0', ' ') + ' ' + r.choice(CO2)
    t = r.choice(CO3)
    return s + (' ' + t if t else '')


class Region:
    """Keeps addresses, currency and date style of one page consistent."""

    def __init__(self, r, st):
        self.r = r
        self.name = r.choice(['uk', 'us', 'eu'])
        sym = {'uk': '£', 'us': '$', 'eu': '€'}[self.name]
        if sym == '€' and not st.get('euro', True):
            self.name, sym = 'uk', '£'
        self.sym = sym
        self.code = {'£': 'GBP', '$': 'USD', '€': 'EUR'}[sym]
        # where the symbol goes: in each cell, only in the header, or as a code before the figure
        self.mode = r.choice(['sym', 'sym', 'sym', 'head', 'code'])
        self.neg = r.choice(['minus', 'minus', 'paren'])
        self.datefmt = r.choice({'uk': ['%d %b %Y', '%d/%m/%Y', '%-d %B %Y', '%Y-%m-%d', '%d.%m.%Y'],
                                 'us': ['%b %d, %Y', '%m/%d/%Y', '%-m/%-d/%Y', '%Y-%m-%d', '%B %-d, %Y'],
                                 'eu': ['%d %b %Y', '%d.%m.%Y', '%Y-%m-%d', '%d/%m/%Y']}[self.name])
        self.used = set()
        self.shortdate = r.choice({'uk': ['%d/%m', '%d %b', '%a %d %b'], 'us': ['%m/%d', '%b %d', '%a %b %d'],
                                   'eu': ['%d.%m.', '%d %b', '%d/%m']}[self.name])

    def money(self, v, sym=None):
        s = '{:,.2f}'.format(abs(v))
        if sym is None:
            sym = self.mode != 'head'
        if sym:
            s = (self.code + ' ' + s) if self.mode == 'code' else (self.sym + s)
        if v < 0:
            s = '(' + s + ')' if self.neg == 'paren' else '-' + s
        return s

    def head(self, label):
        return label + (' (' + self.code + ')' if self.mode == 'head' else '')

    def date(self, d, fmt=None):
        return d.strftime(fmt or self.datefmt)

    def town(self, pool):
        # two addresses on one page never share a town, so no printed line belongs to two blocks
        left = [t for t in pool if t[0] not in self.used and t[-1] not in self.used] or pool
        t = self.r.choice(left)
        self.used.add(t[0])
        if len(t) == 3 and not t[2].isdigit():
            self.used.add(t[2])
        return t

    def country(self, name):
        if name in self.used:
            return []
        self.used.add(name)
        return [name]

    def address(self, first=None, lines=None):
        r = self.r
        out = [first or company(r)]
        if lines:
            out += lines
        if r.random() < 0.3:
            out.append(r.choice(['Unit', 'Suite', 'Floor', 'Building']) + ' ' + str(r.randint(2, 40)))
        if self.name == 'us':
            t = self.town(US)
            out.append('%d %s' % (r.randint(10, 9800), r.choice(STREETS)))
            out.append('%s, %s %s' % t)
            if r.random() < 0.3:
                out += self.country('United States')
        elif self.name == 'uk':
            t = self.town(UK)
            out.append('%d %s' % (r.randint(1, 240), r.choice(STREETS)))
            if r.random() < 0.5:
                out += [t[0], t[1]]
            else:
                out.append('%s %s' % t)
            if r.random() < 0.3:
                out += self.country('United Kingdom')
        else:
            t = self.town(EU)
            out.append('%s %d' % (r.choice(STREETS), r.randint(1, 120)))
            out.append('%s %s' % (t[1], t[0]))
            out.append(t[2])
        return out

    def phone(self):
        r = self.r
        if self.name == 'us':
            return '(%d) %03d-%04d' % (r.randint(201, 989), r.randint(200, 999), r.randint(0, 9999))
        if self.name == 'uk':
            return '0%d %03d %04d' % (r.randint(113, 191), r.randint(200, 999), r.randint(0, 9999))
        return '+%d %d %03d %04d' % (r.choice([31, 32, 33, 49, 353]), r.randint(10, 99), r.randint(100, 999),
                                      r.randint(0, 9999))


def email(name, co):
    dom = co.split()[0].lower() + '.' + ('com' if 'Inc' in co or 'LLC' in co else 'co.uk')
    return name.split()[0].lower() + '.' + name.split()[-1].lower() + '@' + dom


def someday(r, y0=2024, y1=2025):
    return datetime.date(r.randint(y0, y1), r.randint(1, 12), r.randint(1, 28))


def pct(v, d=1):
    return ('{:.%df}%%' % d).format(v)


# ---------------------------------------------------------------- page model
# items: ('title', text) ('h', text) ('p', text, opts) ('blocks', [block], opts) ('table', t) ('sign', [labels])
# ('space', mm).  block: {'head': str|None, 'lines': [..]} or {'head':.., 'kv': [(label, value)], 'sep': ':'}
# table: {'cols': [{'a': 'l'|'r'|'c', 'wrap': bool, 'w': mm}], 'head': [..]|None, 'rows': [row]}
# row: {'c': [cells], 't': 'body'|'group'|'sub'|'total', 'span': k}


def T(cols, head, rows, **kw):
    t = {'cols': cols, 'head': head, 'rows': rows}
    t.update(kw)
    return t


def col(a='l', wrap=False, w=None):
    return {'a': a, 'wrap': wrap, 'w': w}


def row(cells, t='body', span=1):
    return {'c': list(cells), 't': t, 'span': span}


def block_lines(b):
    lines = [b['head']] if b.get('head') else []
    if 'kv' in b:
        sep = b.get('sep', ':')
        lines += ['%s%s %s' % (k, sep, v) for k, v in b['kv']]
    else:
        lines += b['lines']
    return lines


def truth(items, maker):
    units, paras, blocks = [], [], []
    for it in items:
        k = it[0]
        if k in ('title', 'h'):
            if len(it[1].split()) >= 2:
                paras.append(it[1])
        elif k == 'p':
            if it[2].get('score', True):
                paras.append(it[1])
        elif k == 'blocks':
            for b in it[1]:
                if b.get('score', True):
                    blocks.append(block_lines(b))
        elif k == 'table':
            t = it[1]
            if t.get('head') and t.get('score_head', True):
                units.append([c for c in t['head'] if c])
            for rw in t['rows']:
                cells = [c for c in rw['c'] if c]
                if rw['t'] == 'group':
                    paras.append(cells[0])
                elif len(cells) >= 2:
                    units.append(cells)
    return {'maker': maker, 'units': units, 'paras': paras, 'blocks': blocks}


# ---------------------------------------------------------------- style

def choose_style(r, maker):
    st = {'maker': maker}
    st['page'] = r.choice(['A4', 'A4', 'Letter'])
    st['size'] = r.choice([8.5, 9, 9.5, 10, 10, 10.5, 11])
    st['margin'] = r.choice([12, 15, 18, 20, 22, 25])
    st['lead'] = r.choice([1.15, 1.2, 1.25, 1.35])
    st['parskip'] = r.choice([3, 5, 7, 9])
    if maker == 'weasyprint':
        st['font'] = r.choice(["'DejaVu Sans'", "'DejaVu Serif'", "'DejaVu Sans Condensed'", "'Latin Modern Roman'",
                               "'Latin Modern Sans'", 'sans-serif', 'serif'])
    elif maker == 'reportlab':
        st['font'] = r.choice(['Helvetica', 'Helvetica', 'Times', 'Times', 'DejaVuSans', 'DejaVuSerif',
                               'DejaVuSansCondensed'])
    elif maker == 'groff':
        st['font'] = r.choice(['T', 'T', 'T', 'H', 'H', 'H', 'B', 'C'])
    else:
        st['font'] = r.choice(['lmodern', 'lmodern', 'lmss', 'mathptmx', 'helvet', 'mathpazo', 'charter'])
        st['euro'] = st['font'] in ('lmodern', 'lmss', 'mathpazo')
        st['size'] = r.choice([9, 10, 10, 10.5, 11, 12])
    return st


def table_style(r, t, st):
    """Fill in how a table is drawn, unless the kind fixed it."""
    d = {
        'rules': r.choice(['grid', 'horiz', 'head', 'booktabs', 'box', 'none', 'head', 'booktabs']),
        'zebra': r.random() < 0.2,
        'head_bg': r.random() < 0.3,
        'head_bold': r.random() < 0.85,
        'head_align': r.choice(['col', 'col', 'left', 'center']),
        'pad': r.choice([1, 2, 2, 3, 4, 5]),
        'hpad': r.choice([3, 4, 5, 6, 8]),
        'head_gap': r.random() < 0.3,
        'group_gap': r.random() < 0.5,
        'width': r.choice(['full', 'full', 'auto', 'auto', 0.8]),
        'pos': r.choice(['left', 'left', 'center']),
        'total_rule': r.choice(['single', 'double', 'none', 'single']),
        'valign': r.choice(['top', 'top', 'middle', 'bottom']),
        'tblnum': r.random() < 0.5,
    }
    if st['maker'] == 'latex' and d['rules'] == 'horiz':
        d['rules'] = r.choice(['horiz', 'grid'])
    for k, v in d.items():
        t.setdefault(k, v)
    if t['width'] == 'full' and not any(c['wrap'] for c in t['cols']) and len(t['cols']) <= 2:
        t['width'] = 'auto'
    return t


# ---------------------------------------------------------------- text width estimate (points)

def est(s, size, bold=False):
    w = 0.0
    for ch in s:
        if ch in 'il.,:;|\'’!()[] ':
            w += 0.28
        elif ch in 'mwMW@':
            w += 0.85
        elif ch.isupper():
            w += 0.67
        elif ch.isdigit():
            w += 0.53
        else:
            w += 0.5
    return w * size * (1.07 if bold else 1.0)


def page_pts(st):
    return (595.3, 841.9) if st['page'] == 'A4' else (612.0, 792.0)


MM = 72 / 25.4


def content_width(st):
    return page_pts(st)[0] - 2 * st['margin'] * MM


def widths(t, st, size, textw, pad, measure=None, headwrap=False):
    """Column widths in points: figures keep their natural width, wrapping columns share the rest.
    With headwrap a long header may break between its words when room runs short."""
    measure = measure or est
    n = len(t['cols'])
    body = [0.0] * n
    head = [0.0] * n
    word = [0.0] * n
    for i, c in enumerate(t['cols']):
        if t.get('head') and t['head'][i]:
            head[i] = measure(t['head'][i], size, True)
            word[i] = max(measure(w, size, True) for w in t['head'][i].split())
    for rw in t['rows']:
        if rw['t'] == 'group':
            continue
        for i, c in enumerate(rw['c']):
            if rw['span'] > 1 and i < rw['span']:
                continue
            body[i] = max(body[i], measure(c, size, rw['t'] != 'body'))
    wraps = [i for i, c in enumerate(t['cols']) if c['wrap']]
    nat = [max(b, hd) + 2 * pad + 2 for b, hd in zip(body, head)]
    fixed = sum(nat[i] for i in range(n) if i not in wraps)
    if headwrap and fixed + 110 * len(wraps) > textw:
        nat = [max(b, w) + 2 * pad + 2 if i not in wraps else nat[i] for i, (b, w) in enumerate(zip(body, word))]
        fixed = sum(nat[i] for i in range(n) if i not in wraps)
    avail = textw * (t['width'] if isinstance(t['width'], float) else 1.0)
    if wraps and avail - fixed < 110 * len(wraps):
        # a narrower table would squeeze the text columns to a word a line: let it grow
        avail = min(textw, fixed + 110 * len(wraps))
    out = list(nat)
    if wraps:
        room = max(avail - fixed, 60 * len(wraps))
        share = room / len(wraps)
        for i in wraps:
            w = t['cols'][i]['w'] * MM if t['cols'][i]['w'] else share
            out[i] = min(nat[i], w) if t['width'] == 'auto' else w
        if t['width'] != 'auto':
            tot = sum(out)
            if tot < avail:
                for i in wraps:
                    out[i] += (avail - tot) / len(wraps)
        tot = sum(out)
        if tot > avail:
            over = tot - avail
            for i in wraps:
                out[i] = max(out[i] - over / len(wraps), 50)
    elif t['width'] != 'auto':
        tot = sum(out)
        if tot < avail:
            for i in range(n):
                out[i] += (avail - tot) / n
    # a group heading spans the table: the table is at least as wide as the heading
    need = max([measure(rw['c'][0], size, True) + 2 * pad + 2 for rw in t['rows'] if rw['t'] == 'group'] or [0])
    if need > sum(out):
        grow = [i for i in range(n) if t['cols'][i]['a'] == 'l'] or list(range(n))
        extra = (need - sum(out)) / len(grow)
        for i in grow:
            out[i] += extra
    return out


# ---------------------------------------------------------------- WeasyPrint

def h(s):
    return html.escape(s, quote=False)


def html_doc(items, st):
    sz = st['size']
    css = ['@page { size: %s; margin: %dmm %dmm; }' % (st['page'], st['margin'], st['margin']),
           'body { margin: 0; font-family: %s; font-size: %.1fpt; line-height: %.2f; color: #111; }' % (st['font'], sz, st['lead']),
           'h1 { font-size: %.1fpt; margin: 0 0 %dpt; }' % (sz * 1.7, st['parskip'] + 2),
           'h2 { font-size: %.1fpt; margin: %dpt 0 %dpt; }' % (sz * 1.2, st['parskip'] + 6, st['parskip']),
           'p { margin: 0 0 %dpt; }' % st['parskip'],
           '.small { font-size: %.1fpt; }' % (sz * 0.85),
           'table { border-collapse: collapse; }',
           '.sig { display: inline-block; width: 55mm; border-top: 0.6pt solid #000; margin: 14mm 12mm 0 0; '
           'padding-top: 2pt; font-size: %.1fpt; }' % (sz * 0.85)]
    body = []
    r = random.Random(st['seed'] + 7)
    for it in items:
        k = it[0]
        if k == 'title':
            body.append('<h1>%s</h1>' % h(it[1]))
        elif k == 'h':
            body.append('<h2>%s</h2>' % h(it[1]))
        elif k == 'p':
            o = it[2]
            style = 'text-align:%s;' % o.get('align', 'left')
            if o.get('bold'):
                style += 'font-weight:bold;'
            body.append('<p class="%s" style="%s">%s</p>' % ('small' if o.get('small') else '', style, h(it[1])))
        elif k == 'space':
            body.append('<div style="height:%dmm"></div>' % it[1])
        elif k == 'sign':
            body.append('<div>' + ''.join('<span class="sig">%s</span>' % h(x) for x in it[1]) + '</div>')
        elif k == 'blocks':
            body.append(html_blocks(it[1], it[2], st, r))
        elif k == 'table':
            body.append(html_table(it[1], st))
    doc = '<html><head><meta charset="utf-8"><style>%s</style></head><body>%s</body></html>' % (
        '\n'.join(css), '\n'.join(body))
    return doc


def render_html(items, st, pdf):
    # Set the text columns narrower until no table runs past the right margin, as an author
    # checking the print preview would; as a last resort let every cell wrap.
    from weasyprint import HTML
    from weasyprint.formatting_structure import boxes
    for scale, loose in ((1.0, False), (0.85, False), (0.7, False), (0.55, False), (0.55, True)):
        st['wscale'], st['loose'] = scale, loose
        d = HTML(string=html_doc(items, st)).render()
        over = False
        for pg in d.pages:
            pb = pg._page_box
            right = pb.content_box_x() + pb.width
            for b in pb.descendants():
                if isinstance(b, boxes.TableBox) and b.border_box_x() + b.border_width() > right + 1:
                    over = True
        if not over:
            break
    d.write_pdf(pdf)


def html_block(b, st):
    if 'kv' in b:
        sep = b.get('sep', ':')
        head = '<div style="font-weight:bold;margin-bottom:2pt">%s</div>' % h(b['head']) if b.get('head') else ''
        rows = ''.join('<tr><td style="padding:0 8pt 0 0;%s">%s%s</td><td style="padding:0;text-align:%s">%s</td></tr>'
                       % ('font-weight:bold;' if b.get('boldlabel') else 'color:#333;', h(k), h(sep),
                          b.get('valign', 'left'), h(v)) for k, v in b['kv'])
        return head + '<table>%s</table>' % rows
    lines = []
    if b.get('head'):
        lines.append('<b>%s</b>' % h(b['head']))
    lines += [h(x) for x in b['lines']]
    return '<div>%s</div>' % '<br>'.join(lines)


def html_blocks(bl, o, st, r):
    lay = o.get('layout') or r.choice(['flex', 'table', 'float', 'grid'])
    if len(bl) == 1 or o.get('stack'):
        pos = o.get('pos', 'left')
        ml = 'margin-left:auto;width:fit-content;' if pos == 'right' else ''
        return ''.join('<div style="%smargin-bottom:%dpt">%s</div>' % (ml, st['parskip'] + 4, html_block(b, st))
                       for b in bl)
    gap = o.get('gap', r.choice([8, 12, 20, 30]))
    if lay == 'flex':
        just = r.choice(['space-between', 'flex-start'])
        inner = ''.join('<div style="%s">%s</div>' % ('margin-right:%dmm;' % gap if just == 'flex-start' else '',
                                                     html_block(b, st)) for b in bl)
        return '<div style="display:flex;justify-content:%s;margin-bottom:%dpt">%s</div>' % (
            just, st['parskip'] + 6, inner)
    if lay == 'grid':
        inner = ''.join('<div>%s</div>' % html_block(b, st) for b in bl)
        return '<div style="display:grid;grid-template-columns:%s;column-gap:%dmm;margin-bottom:%dpt">%s</div>' % (
            ' '.join(['1fr'] * len(bl)), gap, st['parskip'] + 6, inner)
    if lay == 'float':
        w = 90 // len(bl)
        inner = ''.join('<div style="float:left;width:%d%%;%s">%s</div>' % (
            w, 'margin-right:%d%%;' % (10 // len(bl)), html_block(b, st)) for b in bl)
        return '<div style="margin-bottom:%dpt">%s<div style="clear:both"></div></div>' % (st['parskip'] + 6, inner)
    inner = ''.join('<td style="vertical-align:top;padding:0 %dmm 0 0;width:%d%%">%s</td>' % (
        gap // 2, 100 // len(bl), html_block(b, st)) for b in bl)
    return '<table style="width:100%%;margin-bottom:%dpt"><tr>%s</tr></table>' % (st['parskip'] + 6, inner)


def html_table(t, st):
    n = len(t['cols'])
    pv, ph = t['pad'], t['hpad']
    tstyle = ['border-collapse:collapse', 'margin-bottom:%dpt' % (st['parskip'] + 6)]
    if t['width'] == 'full':
        tstyle.append('width:100%')
    elif isinstance(t['width'], float):
        tstyle.append('width:%d%%' % int(t['width'] * 100))
    if t['pos'] == 'center':
        tstyle.append('margin-left:auto;margin-right:auto')
    elif t['pos'] == 'right':
        tstyle.append('margin-left:auto')
    ru = t['rules']
    if ru == 'booktabs':
        tstyle.append('border-top:1.2pt solid #000;border-bottom:1.2pt solid #000')
    elif ru == 'box':
        tstyle.append('border:1pt solid #000')
    if t.get('size'):
        tstyle.append('font-size:%.1fpt' % (st['size'] * t['size']))

    fs = st['size'] * t.get('size', 1.0)
    wide = {"'DejaVu Sans'": 1.12, 'sans-serif': 1.12, "'DejaVu Serif'": 1.1, 'serif': 1.1}.get(st['font'], 1.0)
    ws = widths(t, st, fs, content_width(st), ph, lambda s, z, b: est(s, z, b) * wide, headwrap=True)

    def cstyle(i, kind, first=False):
        c = t['cols'][i]
        s = ['padding:%dpt %dpt' % (pv, ph), 'vertical-align:%s' % t['valign']]
        a = {'l': 'left', 'r': 'right', 'c': 'center'}[c['a']]
        if kind == 'head' and t['head_align'] != 'col':
            a = t['head_align']
        s.append('text-align:%s' % a)
        if not c['wrap'] and kind != 'head' and not st['loose']:
            s.append('white-space:nowrap')
        elif c['wrap']:
            s.append('width:%.0fpt' % ((ws[i] - 2 * ph) * st['wscale']))
        if ru == 'grid':
            s.append('border:0.6pt solid #555')
        elif ru == 'horiz' and kind != 'head':
            s.append('border-bottom:0.5pt solid #999')
        if kind == 'head':
            if ru in ('head', 'booktabs', 'box', 'horiz'):
                s.append('border-bottom:%spt solid #000' % ('0.6' if ru == 'booktabs' else '1'))
            if t['head_bold']:
                s.append('font-weight:bold')
            if t['head_bg']:
                s.append('background:#dfe4ea')
            if t['head_gap']:
                s.append('padding-bottom:%dpt' % (pv + 5))
        if kind in ('sub', 'total'):
            if t['total_rule'] == 'double' and kind == 'total':
                s.append('border-top:2.5pt double #000')
            elif t['total_rule'] != 'none':
                s.append('border-top:%spt solid #000' % ('1' if kind == 'total' else '0.5'))
            s.append('font-weight:bold' if kind == 'total' else 'font-style:italic')
        if first:
            s.append('padding-top:%dpt' % (pv + 8))
        return ';'.join(s)

    out = ['<table style="%s">' % ';'.join(tstyle)]
    if t.get('head'):
        out.append('<thead><tr>%s</tr></thead>' % ''.join(
            '<th style="%s">%s</th>' % (cstyle(i, 'head'), h(c)) for i, c in enumerate(t['head'])))
    out.append('<tbody>')
    bi = 0
    for ri, rw in enumerate(t['rows']):
        k = rw['t']
        gapped = t['group_gap'] and ri > 0 and k == 'group'
        if k == 'group':
            s = 'padding:%dpt %dpt;font-weight:bold;text-align:left' % (pv + (6 if gapped else 1), ph)
            if ru == 'grid':
                s += ';border:0.6pt solid #555'
            if t['head_bg']:
                s += ';background:#eef1f4'
            out.append('<tr><td colspan="%d" style="%s">%s</td></tr>' % (n, s, h(rw['c'][0])))
            bi = 0
            continue
        bg = ''
        if k == 'body':
            if t['zebra'] and bi % 2 == 1:
                bg = ' style="background:#f0f2f4"'
            bi += 1
        cells = []
        i = 0
        while i < n:
            if rw['span'] > 1 and i == 0:
                cs = cstyle(0, k).replace('text-align:right', 'text-align:left')
                cells.append('<td colspan="%d" style="%s">%s</td>' % (rw['span'], cs, h(rw['c'][0])))
                i = rw['span']
                continue
            cells.append('<td style="%s">%s</td>' % (cstyle(i, k), h(rw['c'][i])))
            i += 1
        out.append('<tr%s>%s</tr>' % (bg, ''.join(cells)))
    out.append('</tbody></table>')
    return ''.join(out)


# ---------------------------------------------------------------- ReportLab

def rl_fonts(st):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.lib.fonts import addMapping
    f = st['font']
    if f == 'Helvetica':
        return 'Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique'
    if f == 'Times':
        return 'Times-Roman', 'Times-Bold', 'Times-Italic'
    d = '/usr/share/fonts/truetype/dejavu/'
    base = {'DejaVuSans': 'DejaVuSans', 'DejaVuSerif': 'DejaVuSerif', 'DejaVuSansCondensed': 'DejaVuSansCondensed'}[f]
    it = 'Oblique' if 'Sans' in f else 'Italic'
    for nm, fn in ((f, base), (f + '-Bold', base + '-Bold'), (f + '-It', base + '-' + it)):
        try:
            pdfmetrics.getFont(nm)
        except KeyError:
            pdfmetrics.registerFont(TTFont(nm, d + fn + '.ttf'))
    addMapping(f, 0, 0, f)
    addMapping(f, 1, 0, f + '-Bold')
    addMapping(f, 0, 1, f + '-It')
    addMapping(f, 1, 1, f + '-Bold')
    return f, f + '-Bold', f + '-It'


def rx(s):
    return html.escape(s, quote=False)


def render_rl(items, st, pdf):
    from reportlab.lib.pagesizes import A4, LETTER
    from reportlab.platypus import SimpleDocTemplate, Paragraph, Spacer, Table, TableStyle
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib import colors
    from reportlab.lib.enums import TA_LEFT, TA_RIGHT, TA_CENTER, TA_JUSTIFY
    reg, bold, ital = rl_fonts(st)
    sz = st['size']
    lead = sz * st['lead']
    m = st['margin'] * MM
    ps = A4 if st['page'] == 'A4' else LETTER
    AL = {'left': TA_LEFT, 'right': TA_RIGHT, 'center': TA_CENTER, 'justify': TA_JUSTIFY,
          'l': TA_LEFT, 'r': TA_RIGHT, 'c': TA_CENTER}
    base = ParagraphStyle('b', fontName=reg, fontSize=sz, leading=lead, spaceAfter=st['parskip'])
    small = ParagraphStyle('s', parent=base, fontSize=sz * 0.85, leading=sz * 0.85 * st['lead'])
    tit = ParagraphStyle('t', parent=base, fontName=bold, fontSize=sz * 1.7, leading=sz * 2.0, spaceAfter=8)
    hd = ParagraphStyle('h', parent=base, fontName=bold, fontSize=sz * 1.2, leading=sz * 1.45, spaceBefore=8,
                        spaceAfter=st['parskip'])
    cellst = {}

    def cs(a, b=False, size=sz):
        key = (a, b, size)
        if key not in cellst:
            cellst[key] = ParagraphStyle('c%d' % len(cellst), parent=base, fontName=bold if b else reg,
                                         fontSize=size, leading=size * 1.2, spaceAfter=0, alignment=AL[a])
        return cellst[key]

    textw = ps[0] - 2 * m
    r = random.Random(st['seed'] + 11)
    story = []
    for it in items:
        k = it[0]
        if k == 'title':
            story.append(Paragraph(rx(it[1]), tit))
        elif k == 'h':
            story.append(Paragraph(rx(it[1]), hd))
        elif k == 'p':
            o = it[2]
            s = ParagraphStyle('p', parent=small if o.get('small') else base, alignment=AL[o.get('align', 'left')],
                               fontName=bold if o.get('bold') else reg)
            story.append(Paragraph(rx(it[1]), s))
        elif k == 'space':
            story.append(Spacer(1, it[1] * MM))
        elif k == 'sign':
            cells = [[x for x in it[1]]]
            tb = Table(cells, colWidths=[60 * MM] * len(it[1]), hAlign='LEFT', spaceBefore=14 * MM)
            tb.setStyle(TableStyle([('LINEABOVE', (i, 0), (i, 0), 0.6, colors.black) for i in range(len(it[1]))] +
                                   [('FONT', (0, 0), (-1, -1), reg, sz * 0.85),
                                    ('RIGHTPADDING', (0, 0), (-1, -1), 12)]))
            story.append(tb)
        elif k == 'blocks':
            story += rl_blocks(it[1], it[2], st, textw, cs, base, bold, reg, r)
        elif k == 'table':
            story.append(rl_table(it[1], st, textw, cs, bold, reg, ital))
            story.append(Spacer(1, st['parskip'] + 6))
    doc = SimpleDocTemplate(pdf, pagesize=ps, leftMargin=m, rightMargin=m, topMargin=m, bottomMargin=m,
                            title='', author='')
    doc.build(story)


def rl_block(b, st, cs, bold, reg, width):
    from reportlab.platypus import Paragraph, Table, TableStyle
    sz = st['size']
    out = []
    if b.get('head'):
        out.append(Paragraph('<b>%s</b>' % rx(b['head']), cs('l')))
    if 'kv' in b:
        sep = b.get('sep', ':')
        data = [[k + sep, v] for k, v in b['kv']]
        tb = Table(data, hAlign='LEFT')
        tb.setStyle(TableStyle([('FONT', (0, 0), (0, -1), bold if b.get('boldlabel') else reg, sz),
                                ('FONT', (1, 0), (1, -1), reg, sz),
                                ('ALIGN', (1, 0), (1, -1), 'RIGHT' if b.get('valign') == 'right' else 'LEFT'),
                                ('LEFTPADDING', (0, 0), (-1, -1), 0), ('RIGHTPADDING', (0, 0), (0, -1), 8),
                                ('TOPPADDING', (0, 0), (-1, -1), 0.5), ('BOTTOMPADDING', (0, 0), (-1, -1), 0.5)]))
        out.append(tb)
    else:
        out.append(Paragraph('<br/>'.join(rx(x) for x in b['lines']), cs('l')))
    return out


def rl_blocks(bl, o, st, textw, cs, base, bold, reg, r):
    from reportlab.platypus import Table, TableStyle, Spacer
    if len(bl) == 1 or o.get('stack'):
        out = []
        for b in bl:
            inner = rl_block(b, st, cs, bold, reg, textw)
            if o.get('pos') == 'right':
                tb = Table([[inner]], hAlign='RIGHT')
                tb.setStyle(TableStyle([('LEFTPADDING', (0, 0), (-1, -1), 0), ('RIGHTPADDING', (0, 0), (-1, -1), 0)]))
                out.append(tb)
            else:
                out += inner
            out.append(Spacer(1, st['parskip'] + 4))
        return out
    n = len(bl)
    cw = [textw / n] * n
    if r.random() < 0.4:
        cw = [textw * 0.55] + [textw * 0.45 / (n - 1)] * (n - 1)
    cells = [rl_block(b, st, cs, bold, reg, cw[i]) for i, b in enumerate(bl)]
    tb = Table([cells], colWidths=cw, hAlign='LEFT')
    tb.setStyle(TableStyle([('VALIGN', (0, 0), (-1, -1), 'TOP'), ('LEFTPADDING', (0, 0), (-1, -1), 0),
                            ('RIGHTPADDING', (0, 0), (-1, -1), 10)]))
    return [tb, Spacer(1, st['parskip'] + 6)]


def rl_table(t, st, textw, cs, bold, reg, ital):
    from reportlab.platypus import Table, TableStyle, Paragraph
    from reportlab.lib import colors
    n = len(t['cols'])
    sz = st['size'] * t.get('size', 1.0)
    from reportlab.pdfbase.pdfmetrics import stringWidth

    def measure(s, size, b):
        return stringWidth(s, bold if b else reg, size)

    ws = widths(t, st, sz, textw, t['hpad'], measure, headwrap=True)
    data, cmds = [], []
    HA = {'l': 'LEFT', 'r': 'RIGHT', 'c': 'CENTER'}
    ri0 = 0
    if t.get('head'):
        hrow = []
        for i, c in enumerate(t['head']):
            a = t['cols'][i]['a'] if t['head_align'] == 'col' else t['head_align'][0]
            if t['cols'][i]['wrap'] or measure(c, sz, True) > ws[i] - 2 * t['hpad']:
                hrow.append(Paragraph(rx(c), cs(a, t['head_bold'], sz)))
            else:
                hrow.append(c)
                cmds.append(('ALIGN', (i, 0), (i, 0), HA[a]))
        data.append(hrow)
        cmds.append(('FONT', (0, 0), (-1, 0), bold if t['head_bold'] else reg, sz))
        ri0 = 1
    for i, c in enumerate(t['cols']):
        cmds.append(('ALIGN', (i, ri0), (i, -1), HA[c['a']]))
    cmds += [('FONT', (0, ri0), (-1, -1), reg, sz), ('VALIGN', (0, 0), (-1, -1), t['valign'].upper()),
             ('TOPPADDING', (0, 0), (-1, -1), t['pad']), ('BOTTOMPADDING', (0, 0), (-1, -1), t['pad'] + 1),
             ('LEFTPADDING', (0, 0), (-1, -1), t['hpad']), ('RIGHTPADDING', (0, 0), (-1, -1), t['hpad'])]
    bi = 0
    for rw in t['rows']:
        y = len(data)
        k = rw['t']
        if k == 'group':
            data.append([rw['c'][0]] + [''] * (n - 1))
            cmds += [('SPAN', (0, y), (-1, y)), ('FONT', (0, y), (-1, y), bold, sz), ('ALIGN', (0, y), (-1, y), 'LEFT')]
            if t['group_gap'] and y > ri0:
                cmds.append(('TOPPADDING', (0, y), (-1, y), t['pad'] + 7))
            if t['head_bg']:
                cmds.append(('BACKGROUND', (0, y), (-1, y), colors.HexColor('#eef1f4')))
            bi = 0
            continue
        cells = []
        for i, c in enumerate(rw['c']):
            if t['cols'][i]['wrap'] and k == 'body':
                cells.append(Paragraph(rx(c), cs(t['cols'][i]['a'], False, sz)))
            else:
                cells.append(c)
        data.append(cells)
        if rw['span'] > 1:
            cmds += [('SPAN', (0, y), (rw['span'] - 1, y)), ('ALIGN', (0, y), (0, y), 'LEFT')]
        if k == 'body':
            if t['zebra'] and bi % 2 == 1:
                cmds.append(('BACKGROUND', (0, y), (-1, y), colors.HexColor('#f0f2f4')))
            bi += 1
        else:
            cmds.append(('FONT', (0, y), (-1, y), bold if k == 'total' else ital, sz))
            if t['total_rule'] == 'double' and k == 'total':
                cmds.append(('LINEABOVE', (0, y), (-1, y), 0.6, colors.black, None, None, None, 2, 1.5))
            elif t['total_rule'] != 'none':
                cmds.append(('LINEABOVE', (0, y), (-1, y), 1 if k == 'total' else 0.5, colors.black))
    ru = t['rules']
    if ru == 'grid':
        cmds.append(('GRID', (0, 0), (-1, -1), 0.6, colors.HexColor('#555555')))
    elif ru == 'horiz':
        cmds.append(('LINEBELOW', (0, 0), (-1, -1), 0.5, colors.HexColor('#999999')))
    elif ru == 'box':
        cmds.append(('BOX', (0, 0), (-1, -1), 1, colors.black))
    elif ru == 'booktabs':
        cmds += [('LINEABOVE', (0, 0), (-1, 0), 1.2, colors.black), ('LINEBELOW', (0, -1), (-1, -1), 1.2, colors.black)]
    if t.get('head'):
        if ru in ('head', 'booktabs', 'box', 'horiz'):
            cmds.append(('LINEBELOW', (0, 0), (-1, 0), 0.6 if ru == 'booktabs' else 1, colors.black))
        if t['head_bg']:
            cmds.append(('BACKGROUND', (0, 0), (-1, 0), colors.HexColor('#dfe4ea')))
        if t['head_gap']:
            cmds.append(('BOTTOMPADDING', (0, 0), (-1, 0), t['pad'] + 6))
    tb = Table(data, colWidths=ws, hAlign={'left': 'LEFT', 'center': 'CENTER', 'right': 'RIGHT'}[t['pos']],
               repeatRows=1 if t.get('head') else 0)
    tb.setStyle(TableStyle(cmds))
    return tb


# ---------------------------------------------------------------- groff -ms with tbl

def g(s):
    out = []
    for ch in s:
        if ch == '\\':
            out.append('\\e')
        elif ch == '€':
            out.append('\\[Eu]')
        elif ch == '£':
            out.append('\\[Po]')
        elif ch == '–':
            out.append('\\[en]')
        elif ch == '—':
            out.append('\\[em]')
        elif ch == '’':
            out.append("'")
        elif ch == '\u00a0':
            out.append('\\~')
        elif ord(ch) > 126:
            out.append('\\[u%04X]' % ord(ch))
        else:
            out.append(ch)
    s = ''.join(out)
    if s[:1] in ('.', "'"):
        s = '\\&' + s
    return s


def render_groff(items, st, pdf):
    r = random.Random(st['seed'] + 13)
    sz = st['size']
    pw = 8.27 if st['page'] == 'A4' else 8.5
    m = st['margin'] / 25.4
    ll = pw - 2 * m
    L = ['.ds FAM %s' % st['font'], '.nr PS %sp' % sz, '.nr VS %.1fp' % (sz * st['lead']),
         '.nr PO %.2fi' % m, '.nr LL %.2fi' % ll, '.nr HM %.2fi' % m, '.nr FM %.2fi' % m,
         '.nr PD %dp' % st['parskip'], '.nr HY 0', '.nr PI 0', '.ds CH', '.nh']
    L.append('.LP')
    for it in items:
        k = it[0]
        if k == 'title':
            L += ['.LP', '.ps +%d' % r.choice([4, 5, 6]), '.vs +6p', '\\fB%s\\fP' % g(it[1]), '.ps', '.vs', '.sp 0.5']
        elif k == 'h':
            L += ['.SH', g(it[1]), '.LP']
        elif k == 'p':
            o = it[2]
            L.append('.LP')
            if o.get('small'):
                L.append('.ps -1')
            if o.get('align') in ('left', 'center', 'right'):
                L.append('.ad %s' % {'left': 'l', 'center': 'c', 'right': 'r'}[o['align']])
            L.append(('\\fB%s\\fP' if o.get('bold') else '%s') % g(it[1]))
            L.append('.ad b')
            if o.get('small'):
                L.append('.ps')
        elif k == 'space':
            L.append('.sp %dp' % int(it[1] * MM))
        elif k == 'sign':
            L += ['.sp 1i', '.LP', '.nf']
            L.append('\\l\'2i\'\\h\'0.5i\'' * len(it[1]))
            L.append(''.join('%s\\h\'|%.2fi\'' % (g(x), 2.5 * (i + 1)) for i, x in enumerate(it[1])))
            L.append('.fi')
        elif k == 'blocks':
            L += groff_blocks(it[1], it[2], st, ll, r)
        elif k == 'table':
            L += groff_table(it[1], st, ll)
    src = '\n'.join(L) + '\n'
    paper = 'a4' if st['page'] == 'A4' else 'letter'
    p = subprocess.run(['groff', '-t', '-ms', '-Tpdf', '-dpaper=' + paper, '-P-p' + paper], input=src.encode(),
                       capture_output=True)
    if p.returncode or not p.stdout.startswith(b'%PDF'):
        raise RuntimeError('groff failed: ' + p.stderr.decode()[:2000])
    open(pdf, 'wb').write(p.stdout)
    return src


def groff_blocks(bl, o, st, ll, r):
    L = []
    if len(bl) == 1 or o.get('stack'):
        for b in bl:
            L += ['.LP', '.nf']
            if o.get('pos') == 'right':
                L.append('.in %.2fi' % (ll * 0.58))
            if b.get('head'):
                L.append('\\fB%s\\fP' % g(b['head']))
            if 'kv' in b:
                sep = b.get('sep', ':')
                if r.random() < 0.5:
                    L += ['%s%s %s' % (('\\fB%s\\fP' if b.get('boldlabel') else '%s') % g(k), g(sep), g(v))
                          for k, v in b['kv']]
                else:
                    L.append('.ta %.2fi' % (max(est(k + sep, st['size']) for k, v in b['kv']) / 72 + 0.15))
                    L += ['%s%s\t%s' % (g(k), g(sep), g(v)) for k, v in b['kv']]
            else:
                L += [g(x) for x in b['lines']]
            L += ['.fi']
            if o.get('pos') == 'right':
                L.append('.in 0')
        return L
    lay = o.get('glayout') or r.choice(['textblock', 'rows'])
    n = len(bl)
    L += ['.sp 0.3', '.TS', 'tab(\t);']
    if lay == 'rows':
        # one table row a printed line; a label/value block takes two columns
        gap = r.choice([4, 6, 10])
        heads = any(b.get('head') for b in bl)
        hf, bf = [], []
        for j, b in enumerate(bl):
            sepn = str(gap) if j < n - 1 else ''
            if 'kv' in b:
                bf.append('l%s l%s' % ('B' if b.get('boldlabel') else '', sepn))
                hf.append('lB s%s' % sepn if b.get('head') else 'l l%s' % sepn)
            else:
                bf.append('l' + sepn)
                hf.append('lB' + sepn if b.get('head') else 'l' + sepn)
        L.append((' '.join(hf) + '\n' if heads else '') + ' '.join(bf) + '.')
        if heads:
            cells = []
            for b in bl:
                cells.append(g(b.get('head') or ''))
                if 'kv' in b and not b.get('head'):
                    cells.append('')
            L.append('\t'.join(cells))
        depth = max(len(b['kv'] if 'kv' in b else b['lines']) for b in bl)
        for j in range(depth):
            cells = []
            for b in bl:
                if 'kv' in b:
                    kv = b['kv'][j] if j < len(b['kv']) else ('', '')
                    cells += [g(kv[0] + (b.get('sep', ':') if kv[0] else '')), g(kv[1])]
                else:
                    cells.append(g(b['lines'][j]) if j < len(b['lines']) else '')
            L.append('\t'.join(cells))
    else:
        w = ll / n - 0.25
        L.append(' '.join('lw(%.2fi)' % w for _ in bl) + '.')
        cells = []
        for b in bl:
            txt = []
            if b.get('head'):
                txt.append('\\fB%s\\fP' % g(b['head']))
            txt += [g(x) for x in block_lines(b)[1 if b.get('head') else 0:]]
            cells.append('T{\n' + '\n.br\n'.join(txt) + '\nT}')
        L.append('\t'.join(cells))
    L += ['.TE', '.sp 0.5']
    return L


def groff_table(t, st, ll):
    n = len(t['cols'])
    sz = st['size'] * t.get('size', 1.0)
    ws = widths(t, st, sz, ll * 72, 9)
    ru = t['rules']
    opts = ['tab(\t)']
    if t['width'] == 'full':
        opts.append('expand')
    elif t['pos'] == 'center':
        opts.append('center')
    if ru == 'grid':
        opts.append('allbox')
    elif ru == 'box':
        opts.append('box')
    elif ru == 'booktabs' and st['seed'] % 2:
        opts.append('doublebox')

    def letter(i, kind):
        c = t['cols'][i]
        a = c['a']
        if kind == 'head' and t['head_align'] != 'col':
            a = t['head_align'][0]
        if kind == 'body' and a == 'r' and t['tblnum'] and c.get('num'):
            a = 'n'
        f = a
        if kind == 'head' and t['head_bold'] or kind == 'total':
            f += 'B'
        elif kind == 'sub':
            f += 'I'
        if c['wrap']:
            f += 'w(%.2fi)' % (ws[i] / 72)
        return f

    def fmt(kind, span=1):
        if kind == 'group':
            return 'lB' + ' s' * (n - 1)
        parts = []
        for i in range(n):
            if span > 1 and i == 0:
                parts.append('l' + ('B' if kind == 'total' else 'I'))
            elif span > 1 and i < span:
                parts.append('s')
            else:
                parts.append(letter(i, kind))
        return ' '.join(parts)

    ragged = st['seed'] % 5 != 0
    L = ['.sp 0.5', '.ps %s' % sz, '.TS', ' '.join(opts) + ';']
    cur = None
    first = True
    pv = t['pad']

    def setfmt(f):
        nonlocal cur, first
        if f == cur:
            return
        if first:
            L.append(f + '.')
            first = False
        else:
            L.extend(['.T&', f + '.'])
        cur = f

    def cell(i, c, kind):
        if t['cols'][i]['wrap'] and kind == 'body' and c:
            return 'T{\n%s%s\nT}' % ('.ad l\n' if ragged else '', g(c))
        return g(c) if c else ''

    if ru == 'booktabs' and 'doublebox' not in opts:
        setfmt(fmt('head') if t.get('head') else fmt('body'))
        L.append('=')
    if t.get('head'):
        setfmt(fmt('head'))
        L.append('\t'.join(g(c) for c in t['head']))
        if ru in ('head', 'booktabs', 'box', 'horiz'):
            L.append('_')
        if t['head_gap']:
            L.append('.sp 3p')
    for ri, rw in enumerate(t['rows']):
        k = rw['t']
        if k == 'group':
            setfmt(fmt('group'))
            if t['group_gap'] and ri > 0:
                L.append('.sp 0.5v')
            L.append(g(rw['c'][0]))
            continue
        if k in ('sub', 'total') and t['total_rule'] != 'none' and ru != 'grid':
            setfmt(fmt(k, rw['span']))
            L.append('=' if t['total_rule'] == 'double' and k == 'total' else '_')
        setfmt(fmt(k, rw['span']))
        if rw['span'] > 1:
            cells = [cell(0, rw['c'][0], k)] + [cell(i, rw['c'][i], k) for i in range(rw['span'], n)]
        else:
            cells = [cell(i, c, k) for i, c in enumerate(rw['c'])]
        L.append('\t'.join(cells))
        if pv >= 4 and k == 'body':
            L.append('.sp %dp' % (pv - 2))
        if ru == 'horiz' and ri < len(t['rows']) - 1:
            L.append('_')
    if ru == 'booktabs' and 'doublebox' not in opts:
        L.append('=')
    L += ['.TE', '.ps %s' % st['size'], '.sp 0.5']
    return L


# ---------------------------------------------------------------- LaTeX

def x(s):
    rep = {'\\': '\\textbackslash{}', '&': '\\&', '%': '\\%', '$': '\\$', '#': '\\#', '_': '\\_', '{': '\\{',
           '}': '\\}', '~': '\\textasciitilde{}', '^': '\\textasciicircum{}', '€': '\\texteuro{}',
           '£': '\\pounds{}', '–': '--', '—': '---', '’': "'", '\u00a0': '~', '<': '\\textless{}',
           '>': '\\textgreater{}'}
    return ''.join(rep.get(ch, ch) for ch in s)


def render_latex(items, st, pdf):
    r = random.Random(st['seed'] + 17)
    sz = st['size']
    fontpkg = {'lmodern': '\\usepackage{lmodern}',
               'lmss': '\\usepackage{lmodern}\\renewcommand{\\familydefault}{\\sfdefault}',
               'mathptmx': '\\usepackage{mathptmx}',
               'helvet': '\\usepackage{mathptmx}\\usepackage[scaled=0.92]{helvet}\\renewcommand{\\familydefault}{\\sfdefault}',
               'mathpazo': '\\usepackage{mathpazo}', 'charter': '\\usepackage{charter}'}[st['font']]
    cls = '%dpt' % (10 if sz < 10.5 else 11 if sz < 12 else 12)
    pre = ['\\documentclass[%s,%s]{article}' % (cls, 'a4paper' if st['page'] == 'A4' else 'letterpaper'),
           '\\usepackage[margin=%dmm]{geometry}' % st['margin'],
           '\\usepackage[T1]{fontenc}', '\\usepackage{textcomp}', fontpkg,
           '\\usepackage{array}', '\\usepackage{booktabs}', '\\usepackage{tabularx}', '\\usepackage{longtable}', '\\usepackage[table]{xcolor}',
           '\\pagestyle{%s}' % r.choice(['empty', 'plain']),
           '\\setlength{\\parindent}{0pt}', '\\setlength{\\parskip}{%dpt}' % st['parskip'],
           '\\hyphenpenalty=10000 \\exhyphenpenalty=10000 \\sloppy',
           '\\begin{document}']
    if sz not in (10, 11, 12):
        pre.append('\\fontsize{%s}{%.1f}\\selectfont' % (sz, sz * st['lead']))
    B = []
    for it in items:
        k = it[0]
        if k == 'title':
            B.append(r.choice(['{\\Large\\bfseries %s\\par}', '{\\LARGE %s\\par}', '{\\large\\bfseries %s\\par}',
                               '\\section*{%s}']) % x(it[1]))
        elif k == 'h':
            B.append(r.choice(['\\subsection*{%s}', '\\medskip{\\bfseries %s\\par}', '\\subsubsection*{%s}'])
                     % x(it[1]))
        elif k == 'p':
            o = it[2]
            s = x(it[1])
            if o.get('bold'):
                s = '\\textbf{%s}' % s
            if o.get('small'):
                s = '{\\small %s\\par}' % s
            if o.get('align') == 'left':
                s = '{\\raggedright %s\\par}' % s
            elif o.get('align') == 'center':
                s = '\\begin{center}%s\\end{center}' % s
            elif o.get('align') == 'right':
                s = '\\begin{flushright}%s\\end{flushright}' % s
            B.append(s + '\n')
        elif k == 'space':
            B.append('\\vspace{%dmm}' % it[1])
        elif k == 'sign':
            B.append('\\vspace{12mm}\\noindent' + '\\hspace{8mm}'.join(
                '\\parbox[t]{55mm}{\\rule{55mm}{0.4pt}\\\\ {\\small %s}}' % x(s) for s in it[1]) + '\\par')
        elif k == 'blocks':
            B.append(latex_blocks(it[1], it[2], st, r))
        elif k == 'table':
            B.append(latex_table(it[1], st))
    src = '\n'.join(pre + B + ['\\end{document}']) + '\n'
    d = tempfile.mkdtemp(prefix='kinds-tex-')
    try:
        open(os.path.join(d, 'p.tex'), 'w').write(src)
        # longtable settles its column widths on the second run
        for _ in range(2 if 'longtable}[' in src else 1):
            p = subprocess.run(['pdflatex', '-interaction=batchmode', '-halt-on-error', '-no-shell-escape', 'p.tex'],
                               cwd=d, capture_output=True, timeout=120)
        if p.returncode:
            log = open(os.path.join(d, 'p.log'), errors='replace').read()
            raise RuntimeError('pdflatex failed: ' + log[-2500:])
        shutil.copy(os.path.join(d, 'p.pdf'), pdf)
    finally:
        shutil.rmtree(d, ignore_errors=True)
    return src


def latex_block(b, st):
    L = []
    if b.get('head'):
        L.append('\\textbf{%s}' % x(b['head']))
    if 'kv' in b:
        sep = b.get('sep', ':')
        lab = '\\textbf{%s}' if b.get('boldlabel') else '%s'
        rows = ' \\\\\n'.join('%s%s & %s' % (lab % x(k), x(sep), x(v)) for k, v in b['kv'])
        tab = '\\begin{tabular}[t]{@{}l%s@{}}\n%s\n\\end{tabular}' % ('r' if b.get('valign') == 'right' else 'l', rows)
        return (' \\\\\n'.join(L) + ' \\\\\n' if L else '') + tab
    L += [x(s) for s in b['lines']]
    return ' \\\\\n'.join(L)


def latex_blocks(bl, o, st, r):
    if len(bl) == 1 or o.get('stack'):
        out = []
        for b in bl:
            body = latex_block(b, st)
            if o.get('pos') == 'right':
                out.append('\\noindent\\hfill\\begin{tabular}[t]{@{}l@{}}%s\\end{tabular}\\par' % body)
            else:
                out.append('\\noindent\\begin{tabular}[t]{@{}l@{}}%s\\end{tabular}\\par' % body
                           if 'kv' in b else '\\noindent ' + body + '\\par')
        return '\n\n'.join(out) + '\n'
    lay = o.get('tlayout') or r.choice(['minipage', 'minipage', 'tabulars'])
    n = len(bl)
    if lay == 'minipage':
        w = 0.96 / n
        parts = ['\\begin{minipage}[t]{%.2f\\linewidth}\n%s\n\\end{minipage}' % (w, latex_block(b, st)) for b in bl]
        return '\\noindent ' + '\\hfill\n'.join(parts) + '\\par\\medskip\n'
    parts = ['\\begin{tabular}[t]{@{}l@{}}\n%s\n\\end{tabular}' % latex_block(b, st) for b in bl]
    sep = r.choice(['\\hfill', '\\hspace{15mm}', '\\hspace{25mm}'])
    return '\\noindent ' + (sep + '\n').join(parts) + '\\par\\medskip\n'


def latex_table(t, st):
    n = len(t['cols'])
    sz = st['size'] * t.get('size', 1.0)
    textw = content_width(st)
    ws = widths(t, st, sz, textw, 6)
    ru = t['rules']
    vbar = '|' if ru in ('grid', 'box') else ''
    wraps = any(c['wrap'] for c in t['cols'])
    specs = []
    for i, c in enumerate(t['cols']):
        if c['wrap']:
            al = {'l': '\\raggedright', 'r': '\\raggedleft', 'c': '\\centering'}[c['a']]
            if t['width'] == 'full':
                specs.append('>{%s\\arraybackslash}X' % al)
            else:
                specs.append('>{%s\\arraybackslash}p{%.0fpt}' % (al, max(ws[i] - 12, 40)))
        else:
            specs.append(c['a'])
    long = len(t['rows']) > 16
    if long:
        # long tables break across pages; longtable has no X columns, so give text columns their width
        specs = [s if not c['wrap'] else '>{\\raggedright\\arraybackslash}p{%.0fpt}' % max(ws[i] - 2 * (t['hpad'] + 1), 40)
                 for i, (s, c) in enumerate(zip(specs, t['cols']))]
    inner = '|'.join(specs) if ru == 'grid' else ''.join(specs)
    spec = vbar + inner + vbar
    if long:
        beg, end = '\\begin{longtable}[%s]{%s}' % ('c' if t['pos'] == 'center' else 'l', spec), '\\end{longtable}'
    elif t['width'] == 'full' and wraps:
        beg, end = '\\begin{tabularx}{\\linewidth}{%s}' % spec, '\\end{tabularx}'
    elif t['width'] == 'full':
        beg, end = '\\begin{tabular*}{\\linewidth}{@{\\extracolsep{\\fill}}%s}' % spec, '\\end{tabular*}'
    else:
        beg, end = '\\begin{tabular}{%s}' % spec, '\\end{tabular}'
    top = {'booktabs': '\\toprule', 'grid': '\\hline', 'box': '\\hline'}.get(ru, '')
    mid = {'booktabs': '\\midrule', 'grid': '\\hline', 'box': '\\hline', 'head': '\\hline', 'horiz': '\\hline'}.get(ru, '')
    bot = {'booktabs': '\\bottomrule', 'grid': '\\hline', 'box': '\\hline'}.get(ru, '')
    L = ['{\\setlength{\\tabcolsep}{%dpt}\\renewcommand{\\arraystretch}{%.2f}' % (t['hpad'] + 1, 1 + t['pad'] * 0.08)]
    if t.get('size', 1.0) != 1.0:
        L.append('\\fontsize{%.1f}{%.1f}\\selectfont' % (sz, sz * 1.2))
    if long:
        pass
    elif t['pos'] == 'center' and t['width'] != 'full':
        L.append('\\begin{center}')
    else:
        L.append('\\noindent')
    L.append(beg)
    if top:
        L.append(top)

    def mc(k, a, s, first=0):
        # a \multicolumn replaces the rules of the columns it covers: give back only its own
        left = vbar if first == 0 else ''
        right = '|' if ru == 'grid' or (vbar and first + k == n) else ''
        return '\\multicolumn{%d}{%s%s%s}{%s}' % (k, left, a, right, s)

    if t.get('head'):
        cells = []
        for i, c in enumerate(t['head']):
            s = x(c)
            if t['head_bold']:
                s = '\\textbf{%s}' % s
            if t['head_align'] != 'col' and not t['cols'][i]['wrap']:
                s = mc(1, t['head_align'][0], s, i)
            cells.append(s)
        if t['head_bg']:
            L.append('\\rowcolor{black!12}')
        L.append(' & '.join(cells) + ' \\\\' + ('[4pt]' if t['head_gap'] and ru not in ('grid',) else ''))
        if mid:
            L.append(mid)
        if long:
            L.append('\\endhead')
    bi = 0
    for ri, rw in enumerate(t['rows']):
        k = rw['t']
        if k == 'group':
            if t['group_gap'] and ri > 0:
                L.append('\\addlinespace[6pt]' if ru == 'booktabs' else '\\noalign{\\vskip 4pt}')
            L.append(mc(n, 'l', '\\textbf{%s}' % x(rw['c'][0])) + ' \\\\')
            if ru == 'grid':
                L.append('\\hline')
            bi = 0
            continue
        if k in ('sub', 'total') and t['total_rule'] != 'none' and ru not in ('grid', 'horiz'):
            L.append('\\hline\\hline' if t['total_rule'] == 'double' and k == 'total' else
                     ('\\midrule' if ru == 'booktabs' else '\\hline'))
        if k == 'body' and t['zebra']:
            if bi % 2 == 1:
                L.append('\\rowcolor{black!6}')
            bi += 1
        f = (lambda s: '\\textbf{%s}' % s) if k == 'total' else (lambda s: '\\textit{%s}' % s) if k == 'sub' \
            else (lambda s: s)
        cells = []
        i = 0
        while i < n:
            if rw['span'] > 1 and i == 0:
                cells.append(mc(rw['span'], 'l', f(x(rw['c'][0]))))
                i = rw['span']
                continue
            c = rw['c'][i]
            cells.append(f(x(c)) if c else '')
            i += 1
        L.append(' & '.join(cells) + ' \\\\')
        if ru in ('grid', 'horiz') and ri < len(t['rows']) - 1:
            L.append('\\hline')
    if bot:
        L.append(bot)
    L.append(end)
    if long:
        pass
    elif t['pos'] == 'center' and t['width'] != 'full':
        L.append('\\end{center}')
    else:
        L.append('\\par\\medskip')
    L.append('}')
    return '\n'.join(L) + '\n'


# ---------------------------------------------------------------- shared pieces for the kinds

def pick_cols(r, must, optional, lo=2, hi=6):
    """Keep the columns in `must`, add a random few of `optional`, in their natural order."""
    order = must + optional
    k = r.randint(max(lo - len(must), 0), max(min(hi - len(must), len(optional)), 0))
    chosen = set(must) | set(r.sample(optional, k))
    return [c for c in order if c in chosen]


def arrange(names, spec_order):
    return [c for c in spec_order if c in names]


def para_opts(r, st):
    return {'align': r.choice(['left', 'left', 'justify'])}


def sig(r):
    return ('sign', r.choice([['Employee signature', 'Date'], ['Approved by', 'Date'], ['Signature', 'Date'],
                              ['Manager', 'Finance']]))


# ---------------------------------------------------------------- kinds

@kind
def k_timesheet(r, st):
    """A weekly or fortnightly timesheet: who and which period, the hours by day, totals."""
    reg = Region(r, st)
    emp, co = person(r), company(r)
    weeks = r.choice([1, 1, 2])
    start = someday(r)
    start -= datetime.timedelta(days=start.weekday())
    clients = [company(r) for _ in range(r.randint(1, 3))]
    tasks = ['Discovery workshop with finance team', 'Travel to client site', 'Data migration testing',
             'Quarterly business review preparation', 'Product demo and follow-up notes', 'Onsite training session',
             'Proposal writing', 'Internal team meeting', 'Configuration of reporting dashboards',
             'Call with procurement about renewal terms', 'Support ticket triage', 'Account planning',
             'Install and handover', 'User acceptance testing', 'Contract redlines with legal']
    rate = r.choice([65, 75, 85, 95, 110, 125, 140, 160])
    optional = ['day', 'client', 'code', 'task', 'startend', 'billable', 'rate', 'amount']
    cols = pick_cols(r, ['date', 'hours'], optional, 2, 6)
    if 'startend' in cols and len(cols) > 5:
        cols.remove('startend')
    cols = arrange(cols, ['date', 'day', 'client', 'code', 'task', 'startend', 'hours', 'billable', 'rate', 'amount'])
    heads = {'date': r.choice(['Date', 'Work date']), 'day': 'Day', 'client': r.choice(['Client', 'Customer']),
             'code': r.choice(['Project', 'Job no.', 'Code']), 'task': r.choice(['Task', 'Activity', 'Description']),
             'startend': r.choice(['Start - End', 'Time']), 'hours': r.choice(['Hours', 'Hrs', 'Hours worked']),
             'billable': r.choice(['Billable', 'Bill']), 'rate': reg.head('Rate'), 'amount': reg.head('Amount')}
    spec = {'date': col('l'), 'day': col('l'), 'client': col('l', True, 40), 'code': col('l'),
            'task': col('l', True, r.choice([45, 55, 65])), 'startend': col('c'), 'hours': col(r.choice('rc')),
            'billable': col(r.choice('lc')), 'rate': col('r'), 'amount': col('r')}
    for c in ('hours', 'rate', 'amount'):
        spec[c]['num'] = True
    hfmt = r.choice(['%.2f', '%.2f', 'hm'])
    billmark = r.choice([('Yes', 'No'), ('Y', 'N'), ('B', 'NB')])
    dayfmt = r.choice(['%a', '%A'])
    # a second entry on the same day may leave the date blank only where words still fill the row
    wordy = any(c in cols for c in ('client', 'code', 'task'))

    def hrs(v):
        if hfmt == 'hm':
            return '%d:%02d' % (int(v), round((v - int(v)) * 60))
        return hfmt % v

    rows = []
    tot_h = tot_a = 0.0
    weekheads, weektotals = r.random() < 0.5, r.random() < 0.7
    for w in range(weeks):
        wk_h = wk_a = 0.0
        if weeks > 1 and weekheads:
            rows.append(row(['Week %d, ending %s' % (w + 1, reg.date(start + datetime.timedelta(days=7 * w + 6)))],
                            'group'))
        for dd in range(r.choice([5, 5, 5, 6])):
            day = start + datetime.timedelta(days=7 * w + dd)
            for j in range(r.choice([1, 1, 1, 2])):
                hv = r.choice([7.5, 8, 8, 6.5, 4, 3.5, 9, 7.75, 2.25, 5]) if j == 0 else r.choice([1, 1.5, 2, 0.5])
                bill = r.random() < 0.75
                yn = billmark
                st0 = r.choice([7, 8, 8, 9]) * 60 + r.choice([0, 15, 30]) if j == 0 else 13 * 60 + 30
                en = st0 + int(hv * 60) + (30 if hv > 6 else 0)
                cl = r.choice(clients)
                v = {'date': reg.date(day) if j == 0 or r.random() < 0.5 or not wordy else '',
                     'day': day.strftime(dayfmt) if j == 0 else '',
                     'client': cl, 'code': '%s-%04d' % (r.choice(['PRJ', 'J', 'SO', 'CS']), r.randint(100, 9999)),
                     'task': r.choice(tasks),
                     'startend': '%02d:%02d - %02d:%02d' % (st0 // 60, st0 % 60, en // 60, en % 60),
                     'hours': hrs(hv), 'billable': yn[0 if bill else 1],
                     'rate': reg.money(rate) if bill else '', 'amount': reg.money(rate * hv) if bill else ''}
                if 'amount' in cols and not bill:
                    v['amount'] = reg.money(0)
                wk_h += hv
                wk_a += rate * hv if bill else 0
                rows.append(row([v[c] for c in cols]))
        if weeks > 1 and weektotals:
            rows.append(total_row(cols, 'sub', 'Week %d total' % (w + 1),
                                  {'hours': hrs(wk_h), 'amount': reg.money(wk_a)}, r))
        tot_h += wk_h
        tot_a += wk_a
    rows.append(total_row(cols, 'total', r.choice(['Total', 'Total hours', 'Period total']),
                          {'hours': hrs(tot_h), 'amount': reg.money(tot_a)}, r))
    t = T([spec[c] for c in cols], [heads[c] for c in cols] if r.random() < 0.92 else None, rows)
    table_style(r, t, st)
    end = start + datetime.timedelta(days=7 * weeks - 1)
    items = [('title', r.choice(['Timesheet', 'Weekly Timesheet', 'Consultant Time Report', 'Time Sheet']))]
    if r.random() < 0.5:
        items.append(('p', co, {'bold': True}))
    b1 = {'head': r.choice(['Employee', 'Consultant', None]),
          'kv': [('Name', emp), ('Employee ID', 'E%05d' % r.randint(100, 99999)),
                 (r.choice(['Department', 'Team']), r.choice(['Professional Services', 'Field Sales',
                                                              'Customer Success', 'Solutions Engineering']))],
          'sep': r.choice([':', '']), 'boldlabel': r.random() < 0.4}
    b2 = {'head': r.choice(['Period', 'Pay period', None]),
          'kv': [('From', reg.date(start)), ('To', reg.date(end)),
                 ('Manager', person(r))] + ([('Status', r.choice(['Submitted', 'Approved']))] if r.random() < 0.5 else []),
          'sep': b1['sep'], 'boldlabel': b1['boldlabel']}
    items.append(('blocks', [b1, b2], {'stack': r.random() < 0.25}))
    if r.random() < 0.4:
        items.append(('p', 'Enter time in quarter hours. Submit by %s at the end of each period so that client '
                      'invoices can go out on time.' % r.choice(['noon on Monday', '5 pm on Friday']), para_opts(r, st)))
    items.append(('table', t))
    if r.random() < 0.5:
        bt = [('Regular hours', hrs(min(tot_h, 37.5 * weeks))), ('Overtime hours', hrs(max(0, tot_h - 37.5 * weeks))),
              ('Billable share', pct(100 * sum(1 for x in rows if x['t'] == 'body') / max(1, len(rows)), 0))]
        t2 = T([col('l'), col('r')], None, [row(kv) for kv in bt[:r.randint(2, 3)]], width='auto',
               pos=r.choice(['left', 'right']), rules=r.choice(['none', 'grid', 'box']))
        table_style(r, t2, st)
        items.append(('table', t2))
    items.append(('p', 'I confirm that the hours recorded above are accurate and were worked on the %s shown.'
                  % r.choice(['projects', 'clients', 'days']), para_opts(r, st)))
    items.append(sig(r))
    return items


def total_row(cols, kind, label, vals, r):
    """A subtotal or total row: the label spans the leading columns that hold no figure."""
    cells = [vals.get(c, '') for c in cols]
    firstnum = next((i for i, c in enumerate(cells) if c), len(cols))
    if firstnum == 0:
        return row(cells, kind)
    span = firstnum if r.random() < 0.7 else 1
    cells[0] = label
    return row(cells, kind, span)


@kind
def k_expenses(r, st):
    """An expense report: claimant and report details, dated receipts, mileage, totals set right."""
    reg = Region(r, st)
    emp = person(r)
    trip = r.choice(['Customer visits in Leeds and York', 'Trade show stand at the NEC', 'Quarterly review with Kestrel',
                     'Partner training week', 'Regional sales conference', 'Site survey and installation',
                     'New account onboarding visits'])
    d0 = someday(r)
    cats = {'Travel': ['Rail fare, return', 'Taxi from station to client office', 'Flight, economy', 'Parking, 2 days',
                       'Car hire, compact'],
            'Lodging': ['Hotel, 2 nights incl. breakfast', 'Hotel, 1 night', 'Serviced apartment, 3 nights'],
            'Meals': ['Dinner with client, 3 guests', 'Lunch during workshop', 'Breakfast', 'Team dinner after demo'],
            'Supplies': ['Printed brochures for stand', 'Presentation clicker', 'Sample packaging'],
            'Other': ['Conference registration', 'Mobile data roaming pass', 'Courier of demo kit']}
    merchants = {'Travel': ['Northern Rail', 'City Cabs', 'Avanti', 'Hertz', 'NCP Parking', 'Delta', 'Lyft'],
                 'Lodging': ['Premier Inn', 'Hilton Garden Inn', 'Marriott', 'Travelodge', 'Hyatt Place'],
                 'Meals': ['The Olive Tree', 'Pret A Manger', 'Bistro Verde', 'Harbour Grill', 'Panera Bread'],
                 'Supplies': ['Staples', 'Ryman', 'Amazon Business', 'Office Depot'],
                 'Other': ['Eventbrite', 'Vodafone', 'DHL Express', 'FedEx']}
    cols = pick_cols(r, ['date', 'amount'], ['receipt', 'category', 'merchant', 'desc', 'payment', 'orig'], 3, 6)
    cols = arrange(cols, ['date', 'receipt', 'category', 'merchant', 'desc', 'payment', 'orig', 'amount'])
    group = r.random() < 0.35
    if group and 'category' in cols:
        cols.remove('category')
    heads = {'date': 'Date', 'receipt': r.choice(['Receipt', 'Ref.', 'No.']), 'category': 'Category',
             'merchant': r.choice(['Merchant', 'Vendor', 'Supplier']), 'desc': r.choice(['Description', 'Purpose',
                                                                                         'Details']),
             'payment': r.choice(['Paid by', 'Payment']), 'orig': r.choice(['Original', 'Foreign amount']),
             'amount': reg.head(r.choice(['Amount', 'Claimed', 'Total']))}
    spec = {'date': col('l'), 'receipt': col(r.choice('lc')), 'category': col('l'), 'merchant': col('l', True, 35),
            'desc': col('l', True, r.choice([45, 55, 70])), 'payment': col('l'), 'orig': col('r'),
            'amount': col('r')}
    spec['amount']['num'] = True
    entries = []
    for i in range(r.randint(4, 11)):
        c = r.choice(list(cats))
        amt = round(r.uniform(4, 420), 2)
        foreign = r.random() < 0.25
        day = d0 + datetime.timedelta(days=r.randint(0, 12))
        entries.append({'date': reg.date(day), 'day': day,
                        'receipt': '%d' % (i + 1) if r.random() < 0.5 else 'R-%03d' % (i + 1),
                        'category': c, 'merchant': r.choice(merchants[c]), 'desc': r.choice(cats[c]),
                        'payment': r.choice(['Corporate card', 'Personal card', 'Cash']),
                        'orig': ('%s %.2f' % (r.choice(['EUR', 'USD', 'CHF', 'SEK']), amt * r.uniform(1.05, 1.3))) if foreign else '',
                        'amount': amt, 'cat': c, 'sort': d0})
    entries.sort(key=lambda e: e['day'])
    rows = []
    total = 0.0
    if group:
        for c in [c for c in cats if any(e['cat'] == c for e in entries)]:
            rows.append(row([c], 'group'))
            sub = 0.0
            for e in [e for e in entries if e['cat'] == c]:
                rows.append(row([e[k] if k != 'amount' else reg.money(e['amount']) for k in cols]))
                sub += e['amount']
            if r.random() < 0.7:
                rows.append(total_row(cols, 'sub', r.choice(['Subtotal', c + ' total']), {'amount': reg.money(sub)}, r))
            total += sub
    else:
        for e in entries:
            rows.append(row([e[k] if k != 'amount' else reg.money(e['amount']) for k in cols]))
            total += e['amount']
    tot_in_table = r.random() < 0.5
    if tot_in_table:
        rows.append(total_row(cols, 'total', 'Total', {'amount': reg.money(total)}, r))
    t = T([spec[c] for c in cols], [heads[c] for c in cols], rows)
    table_style(r, t, st)
    items = [('title', r.choice(['Expense Report', 'Expense Claim', 'Travel and Expense Report']))]
    b1 = {'head': r.choice(['Claimant', 'Employee', None]),
          'lines': [emp, r.choice(['Account Executive', 'Regional Sales Manager', 'Solutions Consultant',
                                   'Key Account Manager']),
                    r.choice(['Sales North', 'Enterprise Sales', 'Channel Partners', 'Inside Sales'])]}
    b2 = {'head': r.choice(['Report', 'Claim details', None]),
          'kv': [('Report no.', 'EXP-%05d' % r.randint(1000, 99999)), ('Submitted', reg.date(d0 + datetime.timedelta(days=14))),
                 ('Cost centre' if reg.name != 'us' else 'Cost center', str(r.randint(4100, 4999))),
                 ('Approver', person(r))], 'sep': r.choice([':', '']), 'boldlabel': r.random() < 0.3}
    items.append(('blocks', [b1, b2], {}))
    items.append(('p', 'Business purpose: %s, %s to %s.' % (trip, reg.date(d0), reg.date(d0 + datetime.timedelta(days=12))),
                  {'align': 'left'}))
    items.append(('table', t))
    if r.random() < 0.45:
        rm = {'us': 0.67, 'uk': 0.45, 'eu': 0.30}[reg.name]
        unit = 'miles' if reg.name != 'eu' else 'km'
        mcols = r.choice([['date', 'route', 'dist', 'amount'], ['date', 'from', 'to', 'dist', 'rate', 'amount'],
                          ['date', 'route', 'purpose', 'dist', 'amount']])
        mh = {'date': 'Date', 'route': 'Route', 'from': 'From', 'to': 'To', 'purpose': 'Purpose',
              'dist': unit.capitalize(), 'rate': 'Rate', 'amount': reg.head('Amount')}
        ms = {'date': col('l'), 'route': col('l', True, 50), 'from': col('l'), 'to': col('l'),
              'purpose': col('l', True, 40), 'dist': col('r'), 'rate': col('r'), 'amount': col('r')}
        mrows = []
        mt = 0.0
        towns = [t[0] for t in (UK if reg.name == 'uk' else US if reg.name == 'us' else EU)]
        for i in range(r.randint(2, 4)):
            a, b = r.sample(towns, 2)
            dist = r.randint(12, 240)
            mt += dist * rm
            v = {'date': reg.date(d0 + datetime.timedelta(days=i * 2)), 'route': '%s to %s and back' % (a, b),
                 'from': a, 'to': b, 'purpose': r.choice(['Client meeting', 'Demo at customer site', 'Site survey']),
                 'dist': str(dist), 'rate': reg.money(rm), 'amount': reg.money(dist * rm)}
            mrows.append(row([v[c] for c in mcols]))
        mrows.append(total_row(mcols, 'total', 'Mileage total', {'amount': reg.money(mt)}, r))
        total += mt
        tm = T([ms[c] for c in mcols], [mh[c] for c in mcols], mrows)
        table_style(r, tm, st)
        items.append(('h', r.choice(['Mileage', 'Mileage claim', 'Private car use'])))
        items.append(('table', tm))
    adv = r.choice([0, 0, 100, 200, 250])
    kv = [('Total expenses', reg.money(total))]
    if adv:
        kv.append(('Less cash advance', reg.money(-adv)))
    kv.append((r.choice(['Amount due to employee', 'Balance payable', 'Reimbursement due']), reg.money(total - adv)))
    if not tot_in_table or len(kv) > 2 or r.random() < 0.5:
        t3 = T([col('l'), col('r')], None, [row(a) for a in kv[:-1]] + [row(kv[-1], 'total')], width='auto',
               pos=r.choice(['right', 'right', 'left']), rules=r.choice(['none', 'none', 'box']), zebra=False,
               head_bg=False)
        table_style(r, t3, st)
        items.append(('table', t3))
    items.append(('p', r.choice([
        'Receipts are attached for every item over %s. Claims must be submitted within 30 days of the expense.'
        % reg.money(25), 'Meals with clients must list the guests and their companies. Alcohol is not '
        'reimbursable unless approved in advance.', 'Please check the cost centre before approving. Payment is made '
        'with the next payroll run.']), dict(para_opts(r, st), small=r.random() < 0.5)))
    items.append(sig(r))
    return items


@kind
def k_commission(r, st):
    """A commission statement for a sales rep: deals booked, rates, adjustments, what is payable."""
    reg = Region(r, st)
    rep, co = person(r), company(r)
    q = r.randint(1, 4)
    year = r.choice([2024, 2025])
    month = r.randint(1, 12)
    per = r.choice(['Q%d %d' % (q, year), '%s %d' % (MONTHS[month - 1], year)])
    items = [('title', r.choice(['Commission Statement', 'Sales Commission Report', 'Monthly Commission Summary']))]
    if r.random() < 0.5:
        items.append(('p', co, {'bold': r.random() < 0.5}))
    b1 = {'head': r.choice(['Sales representative', 'Payee', None]),
          'kv': [('Name', rep), ('Territory', r.choice(['North East', 'Midlands', 'Pacific Northwest',
                                                        'Benelux', 'Mid-Atlantic', 'Scotland'])),
                 ('Plan', r.choice(['AE Standard 2025', 'Field Sales 8%', 'Hunter Plan B', 'Partner Uplift']))],
          'sep': r.choice([':', '']), 'boldlabel': r.random() < 0.3}
    b2 = {'head': r.choice(['Statement', 'Period', None]),
          'kv': [('Period', per), ('Pay date', reg.date(datetime.date(year, month, 25))),
                 ('Statement no.', 'CS-%d-%03d' % (year, r.randint(1, 400)))],
          'sep': b1['sep'], 'boldlabel': b1['boldlabel']}
    items.append(('blocks', [b1, b2], {'stack': r.random() < 0.2}))
    cols = pick_cols(r, ['customer', 'commission'], ['order', 'date', 'product', 'value', 'rate'], 3, 6)
    cols = arrange(cols, ['order', 'customer', 'date', 'product', 'value', 'rate', 'commission'])
    heads = {'order': r.choice(['Order', 'Invoice', 'Deal ID']), 'customer': r.choice(['Customer', 'Account']),
             'date': r.choice(['Closed', 'Invoice date', 'Booked']), 'product': r.choice(['Product', 'Line']),
             'value': reg.head(r.choice(['Deal value', 'Revenue', 'Booked'])), 'rate': 'Rate',
             'commission': reg.head('Commission')}
    spec = {'order': col('l'), 'customer': col('l', True, 45), 'date': col(r.choice('lc')),
            'product': col('l', True, 40), 'value': col('r'), 'rate': col(r.choice('rc')), 'commission': col('r')}
    for c in ('value', 'commission'):
        spec[c]['num'] = True
    rows = []
    gross = booked = 0.0
    for i in range(r.randint(4, 12)):
        v = round(r.uniform(1500, 90000), 2)
        rt = r.choice([5, 6, 7.5, 8, 10, 12])
        booked += v
        gross += v * rt / 100
        d = {'order': '%s%d' % (r.choice(['SO-', 'INV-', 'D']), r.randint(10000, 99999)), 'customer': company(r),
             'date': reg.date(datetime.date(year, month, r.randint(1, 28))), 'product': r.choice(PRODUCTS),
             'value': reg.money(v), 'rate': pct(rt, r.choice([0, 1]) if rt != 7.5 else 1),
             'commission': reg.money(v * rt / 100)}
        rows.append(row([d[c] for c in cols]))
    rows.append(total_row(cols, 'total', r.choice(['Total', 'Gross commission']),
                          {'value': reg.money(booked), 'commission': reg.money(gross)}, r))
    t = T([spec[c] for c in cols], [heads[c] for c in cols], rows)
    table_style(r, t, st)
    items.append(('h', r.choice(['Commissionable bookings', 'Deals closed this period', 'Bookings'])))
    items.append(('table', t))
    adj = 0.0
    if r.random() < 0.6:
        arows = []
        for i in range(r.randint(1, 3)):
            a = -round(r.uniform(80, 1400), 2) if r.random() < 0.7 else round(r.uniform(50, 600), 2)
            adj += a
            what = r.choice(['Clawback, order cancelled within 90 days', 'Split credit with partner team',
                             'Correction to rate on prior statement', 'SPIFF for multi-year renewal',
                             'Returned goods credit note'])
            arows.append(row([reg.date(datetime.date(year, month, r.randint(1, 28))), what, reg.money(a)]))
        at = T([col('l'), col('l', True, 70), col('r')],
               ['Date', 'Adjustment', reg.head('Amount')] if r.random() < 0.8 else None, arows)
        table_style(r, at, st)
        items.append(('h', 'Adjustments'))
        items.append(('table', at))
    draw = r.choice([0, 0, 500, 1000])
    kv = [('Gross commission', reg.money(gross))]
    if adj:
        kv.append(('Adjustments', reg.money(adj)))
    if draw:
        kv.append(('Less recoverable draw', reg.money(-draw)))
    kv.append(('Net commission payable', reg.money(gross + adj - draw)))
    st3 = T([col('l'), col('r')], None, [row(a) for a in kv[:-1]] + [row(kv[-1], 'total')], width='auto',
            pos=r.choice(['right', 'left']), zebra=False, head_bg=False)
    table_style(r, st3, st)
    items.append(('table', st3))
    if r.random() < 0.6:
        quota = r.choice([250000, 300000, 400000, 600000]) / (1 if 'Q' in per else 3)
        ytd = booked * r.uniform(1.5, 4)
        qt = T([col('l'), col('r'), col('r'), col('r')], ['Measure', 'Period', 'Year to date', 'Target'],
               [row(['Bookings', reg.money(booked), reg.money(ytd), reg.money(quota)]),
                row(['Attainment', pct(100 * booked / quota), pct(100 * ytd / quota / 4), '100.0%'])],
               width='auto')
        table_style(r, qt, st)
        items.append(('h', r.choice(['Attainment', 'Quota progress'])))
        items.append(('table', qt))
    items.append(('p', 'Commission is paid on invoiced and collected revenue. If you believe any line on this '
                  'statement is wrong, contact Sales Operations within %d days of the pay date.'
                  % r.choice([14, 30, 45]), para_opts(r, st)))
    return items


@kind
def k_ratecard(r, st):
    """A courier rate card: prices by weight band and zone, a services table, surcharges, notes."""
    reg = Region(r, st)
    carrier = r.choice(['Swiftline Couriers', 'ParcelHub', 'Northern Freight', 'Bluebird Express', 'Cargo Kite',
                        'Harbour Parcel Co.'])
    year = r.choice([2024, 2025, 2026])
    items = [('title', r.choice(['%s Rate Card %d', '%s Shipping Rates %d', '%s Tariff %d']) % (carrier, year))]
    items.append(('p', 'Effective %s. Prices exclude %s unless stated.' % (
        reg.date(datetime.date(year, r.choice([1, 4]), 1)), 'VAT' if reg.name != 'us' else 'sales tax'),
        {'align': 'left', 'bold': r.random() < 0.3}))
    if r.random() < 0.6:
        items.append(('p', 'These rates apply to account customers shipping from a collection address in %s. '
                      'Volume discounts are available above %d parcels a month; ask your account manager for a quote.'
                      % ({'uk': 'Great Britain', 'us': 'the contiguous United States', 'eu': 'the Benelux'}[reg.name],
                         r.choice([200, 500, 1000])), para_opts(r, st)))
    nz = r.randint(2, 5)
    zkind = r.choice(['zone', 'region', 'service'])
    if zkind == 'zone':
        zh = ['Zone %d' % (i + 1) for i in range(nz)]
    elif zkind == 'region':
        zh = r.sample({'uk': ['Local', 'Mainland', 'Highlands', 'Islands', 'Ireland', 'Europe'],
                       'us': ['Local', 'Regional', 'National', 'Alaska', 'Hawaii', 'Canada'],
                       'eu': ['Domestic', 'Benelux', 'EU Zone A', 'EU Zone B', 'UK', 'Nordics']}[reg.name], nz)
    else:
        zh = ['Economy', 'Standard', 'Express', 'Next day', 'Same day'][:nz]
    kg = reg.name != 'us'
    bands = r.choice([[0.5, 1, 2, 5, 10, 20], [1, 2, 3, 5, 10, 15, 25, 30], [0.25, 0.5, 1, 2, 5], [2, 5, 10, 20, 30]])
    if not kg:
        bands = r.choice([[1, 2, 5, 10, 20, 50], [1, 3, 5, 10, 25, 50, 70], [0.5, 1, 2, 5, 10]])
    u = 'kg' if kg else 'lb'
    style = r.choice(['upto', 'range', 'plain'])
    rows = []
    prev = 0
    base = r.uniform(3, 8)
    zf = [1 + i * r.uniform(0.15, 0.5) for i in range(nz)]
    for b in bands:
        if style == 'upto':
            lab = 'Up to %s %s' % (('%g' % b), u)
        elif style == 'range':
            lab = '%s - %s %s' % ('%g' % prev if prev else '0', '%g' % b, u)
        else:
            lab = '%g %s' % (b, u)
        price = base * (1 + b ** 0.8 * 0.35)
        cells = [lab] + [('n/a' if (zkind == 'service' and i == nz - 1 and b > 10) else reg.money(price * zf[i]))
                         for i in range(nz)]
        rows.append(row(cells))
        prev = b
    if r.random() < 0.6:
        rows.append(row(['Each additional ' + u] + [reg.money(base * 0.18 * zf[i]) for i in range(nz)], 'sub'))
    first = r.choice(['Weight', 'Parcel weight', 'Up to' if style == 'plain' else 'Weight band', ''])
    t = T([col('l')] + [col(r.choice('rrc')) for _ in range(nz)], [first] + zh, rows,
          total_rule=r.choice(['none', 'single']))
    for c in t['cols'][1:]:
        c['num'] = True
    table_style(r, t, st)
    if t['head'][0] == '':
        t['score_head'] = True
    items.append(('h', r.choice(['Parcel rates', 'Prices by weight', 'Standard tariff'])))
    items.append(('table', t))
    if r.random() < 0.7:
        cols = pick_cols(r, ['service', 'price'], ['transit', 'cutoff', 'maxw', 'cover'], 2, 5)
        cols = arrange(cols, ['service', 'transit', 'cutoff', 'maxw', 'cover', 'price'])
        sh = {'service': 'Service', 'transit': r.choice(['Transit time', 'Delivery']), 'cutoff': 'Collection cut-off',
              'maxw': 'Max weight', 'cover': r.choice(['Cover included', 'Liability']),
              'price': reg.head(r.choice(['From', 'Price from']))}
        ss = {'service': col('l'), 'transit': col(r.choice('lc')), 'cutoff': col('c'), 'maxw': col('r'),
              'cover': col('r'), 'price': col('r')}
        srows = []
        for nm, tt in [('Economy', '3-5 working days'), ('Standard', '2-3 working days'), ('Express', 'Next working day'),
                       ('Express AM', 'Next day by 10:30'), ('Timed 12:00', 'Next day by noon'),
                       ('Saturday', 'Saturday delivery')][:r.randint(3, 6)]:
            v = {'service': nm, 'transit': tt, 'cutoff': r.choice(['15:00', '16:30', '17:30', '18:00']),
                 'maxw': '%d %s' % (r.choice([20, 25, 30, 50]), u), 'cover': reg.money(r.choice([50, 100, 250]))[:-3],
                 'price': reg.money(r.uniform(3, 30))}
            srows.append(row([v[c] for c in cols]))
        ts = T([ss[c] for c in cols], [sh[c] for c in cols], srows)
        table_style(r, ts, st)
        items.append(('h', r.choice(['Services', 'Delivery options'])))
        items.append(('table', ts))
    sur = [('Fuel surcharge', 'All services, reviewed monthly', pct(r.uniform(4, 14))),
           ('Residential delivery', 'Parcels to a home address', reg.money(r.uniform(0.5, 4))),
           ('Remote area', 'Postcodes listed in the remote area guide' if reg.name != 'us' else
            'ZIP codes listed in the remote area guide', reg.money(r.uniform(3, 15))),
           ('Oversize parcel', 'Any side over 120 cm or girth over 300 cm' if kg else 'Any side over 48 in',
            reg.money(r.uniform(8, 40))),
           ('Failed delivery', 'Third attempt or return to sender', reg.money(r.uniform(2, 9))),
           ('Signature on delivery', 'Optional, per parcel', reg.money(r.uniform(0.5, 2.5)))]
    sur = r.sample(sur, r.randint(3, 6))
    if r.random() < 0.7:
        tsr = T([col('l'), col('l', True, r.choice([50, 70, 90])), col('r')],
                ['Surcharge', r.choice(['Applies to', 'When charged']), 'Fee'] if r.random() < 0.85 else None,
                [row(a) for a in sur])
        table_style(r, tsr, st)
        items.append(('h', r.choice(['Surcharges', 'Additional charges'])))
        items.append(('table', tsr))
    items.append(('p', 'Chargeable weight is the greater of actual and volumetric weight. Volumetric weight is '
                  'length by width by height in cm divided by %d.' % r.choice([4000, 5000, 6000]),
                  dict(para_opts(r, st), small=r.random() < 0.5)))
    if r.random() < 0.5:
        items.append(('p', 'Rates are valid until %s and may change with %d days notice.'
                      % (reg.date(datetime.date(year, 12, 31)), r.choice([30, 60])), {'align': 'left',
                                                                                    'small': True}))
    return items


@kind
def k_pipeline(r, st):
    """A sales pipeline report: open opportunities grouped by stage with subtotals and a weighted forecast."""
    reg = Region(r, st)
    owners = [person(r) for _ in range(r.randint(2, 5))]
    year = r.choice([2024, 2025])
    q = r.randint(1, 4)
    stages = [('Prospecting', 10), ('Qualification', 20), ('Needs analysis', 30), ('Proposal', 50),
              ('Negotiation', 75), ('Commit', 90)]
    stages = stages[r.randint(0, 2):]
    stages = sorted(r.sample(stages, r.randint(2, min(4, len(stages)))), key=lambda s: s[1])
    opps = ['Fleet telematics rollout', 'Warehouse scanners refresh', 'Contact centre expansion', 'Payroll migration',
            'Renewal and upsell', 'Pilot for 3 depots', 'Group-wide licence', 'Analytics add-on', 'Second site',
            'Data centre move', 'Multi-year renewal', 'Replacement of legacy POS', 'New starter bundle',
            'Field team tablets', 'Customer portal phase 2']
    group = r.random() < 0.65
    opt = ['account', 'owner', 'close', 'prob', 'weighted', 'next']
    if not group:
        opt.append('stage')
    cols = pick_cols(r, ['opp', 'amount'], opt, 3, 6)
    cols = arrange(cols, ['opp', 'account', 'stage', 'owner', 'close', 'amount', 'prob', 'weighted', 'next'])
    heads = {'opp': 'Opportunity', 'account': 'Account', 'stage': 'Stage', 'owner': 'Owner',
             'close': r.choice(['Close date', 'Expected close', 'Close']), 'amount': reg.head('Amount'),
             'prob': r.choice(['Prob.', 'Probability', '%']), 'weighted': reg.head('Weighted'),
             'next': 'Next step'}
    spec = {'opp': col('l', True, 45), 'account': col('l', True, 40), 'stage': col('l'), 'owner': col('l'),
            'close': col(r.choice('lc')), 'amount': col('r'), 'prob': col(r.choice('rc')), 'weighted': col('r'),
            'next': col('l', True, 50)}
    for c in ('amount', 'weighted'):
        spec[c]['num'] = True
    nexts = ['Send revised quote', 'Demo for finance director', 'Security questionnaire', 'Legal review of MSA',
             'Site visit booked', 'Awaiting budget sign-off', 'Reference call', 'Trial extended two weeks']
    rows = []
    T_a = T_w = 0.0
    n_opp = 0
    for sname, p in stages:
        if group:
            rows.append(row([sname + (' (%d%%)' % p if r.random() < 0.4 else '')], 'group'))
        sa = sw = 0.0
        for i in range(r.randint(1, 4)):
            a = round(r.uniform(4, 180)) * 500.0
            ow = r.choice(owners)
            v = {'opp': r.choice(opps), 'account': company(r), 'stage': sname,
                 'owner': ow if r.random() < 0.5 else ''.join(w[0] for w in ow.split()),
                 'close': reg.date(datetime.date(year, 3 * q - r.randint(0, 2), r.randint(1, 28))),
                 'amount': reg.money(a), 'prob': '%d%%' % p, 'weighted': reg.money(a * p / 100),
                 'next': r.choice(nexts)}
            rows.append(row([v[c] for c in cols]))
            sa += a
            sw += a * p / 100
            n_opp += 1
        if group and r.random() < 0.75:
            rows.append(total_row(cols, 'sub', r.choice(['Subtotal', sname + ' total']),
                                  {'amount': reg.money(sa), 'weighted': reg.money(sw)}, r))
        T_a += sa
        T_w += sw
    rows.append(total_row(cols, 'total', r.choice(['Total pipeline', 'Total', 'Grand total']),
                          {'amount': reg.money(T_a), 'weighted': reg.money(T_w)}, r))
    t = T([spec[c] for c in cols], [heads[c] for c in cols], rows)
    table_style(r, t, st)
    region = r.choice(['UK and Ireland', 'West Region', 'Central Europe', 'Mid-Market Team', 'Public Sector'])
    items = [('title', r.choice(['Sales Pipeline Report', 'Pipeline Review', 'Open Opportunities']))]
    items.append(('p', '%s, Q%d %d. Prepared %s by %s.' % (region, q, year,
                                                             reg.date(datetime.date(year, 3 * q - 2, r.randint(1, 28))),
                                                             person(r)), {'align': 'left'}))
    if r.random() < 0.7:
        items.append(('p', 'The team has %d open opportunities worth %s, or %s weighted by stage. %s' % (
            n_opp, reg.money(T_a, True), reg.money(T_w, True), r.choice([
                'Two deals slipped from last quarter and are now in negotiation.',
                'Coverage against the quarterly target is %.1f times.' % r.uniform(1.5, 4),
                'Forecast calls move to Thursdays from next month.'])), para_opts(r, st)))
    items.append(('table', t))
    if r.random() < 0.5:
        orows = []
        for ow in owners:
            a = T_a * r.uniform(0.1, 0.5)
            orows.append(row([ow, str(r.randint(1, 6)), reg.money(a), reg.money(a * r.uniform(0.3, 0.6))]))
        ot = T([col('l'), col('r'), col('r'), col('r')], ['Owner', 'Deals', reg.head('Pipeline'), reg.head('Weighted')],
               orows, width='auto')
        table_style(r, ot, st)
        items.append(('h', r.choice(['By owner', 'Pipeline by rep'])))
        items.append(('table', ot))
    if r.random() < 0.5:
        items.append(('p', 'Probabilities follow the stage definitions in the sales playbook. Amounts are first-year '
                      'contract value and exclude services.', dict(para_opts(r, st), small=True)))
    return items


@kind
def k_schedule(r, st):
    """A training calendar or event agenda: dates, times, sessions, trainers, rooms and fees."""
    reg = Region(r, st)
    year = r.choice([2025, 2026])
    variant = r.choice(['courses', 'agenda'])
    items = []
    if variant == 'courses':
        items.append(('title', r.choice(['Training Calendar', 'Course Schedule', 'Customer Training Programme'
                                         if reg.name != 'us' else 'Customer Training Program']) +
                      ' %d' % year))
        items.append(('p', 'All courses run from 09:30 to 16:30 and include lunch. Book at least %d working days '
                      'before the start date.' % r.choice([5, 10]), para_opts(r, st)))
        courses = ['Getting started with Inventory Pro', 'Advanced reporting and dashboards', 'Administrator essentials',
                   'Field Service Suite for dispatchers', 'Payroll year-end workshop', 'Integrations and the REST API',
                   'Selling value to finance buyers', 'Negotiation skills for account managers',
                   'Forecasting with confidence', 'Customer portal configuration', 'Data import and clean-up',
                   'Security and user permissions']
        cols = pick_cols(r, ['course', 'start'], ['code', 'days', 'location', 'seats', 'fee'], 3, 6)
        cols = arrange(cols, ['code', 'course', 'start', 'days', 'location', 'seats', 'fee'])
        heads = {'code': 'Code', 'course': 'Course', 'start': r.choice(['Start date', 'Dates', 'Date']),
                 'days': r.choice(['Days', 'Length']), 'location': r.choice(['Location', 'Venue']),
                 'seats': r.choice(['Seats left', 'Places']), 'fee': reg.head(r.choice(['Fee', 'Price']))}
        spec = {'code': col('l'), 'course': col('l', True, r.choice([50, 60, 75])), 'start': col('l'),
                'days': col(r.choice('cr')), 'location': col('l'), 'seats': col(r.choice('cr')), 'fee': col('r')}
        spec['fee']['num'] = True
        towns = [t[0] for t in (UK if reg.name == 'uk' else US if reg.name == 'us' else EU)] + ['Online']
        rows = []
        bymonth = r.random() < 0.5
        m0 = r.randint(1, 9)
        for m in range(m0, m0 + r.randint(2, 3)):
            if bymonth:
                rows.append(row(['%s %d' % (MONTHS[m - 1], year)], 'group'))
            for d in sorted(datetime.date(year, m, r.randint(1, 28)) for _ in range(r.randint(2, 5))):
                days = r.choice([1, 1, 2, 3])
                dates = reg.date(d)
                if heads['start'] == 'Dates' and days > 1:
                    dates = '%s - %s' % (d.strftime('%d'), reg.date(d + datetime.timedelta(days=days - 1)))
                v = {'code': '%s%d' % (r.choice(['TR', 'CS', 'ADM', 'SK']), r.randint(100, 499)),
                     'course': r.choice(courses), 'start': dates, 'days': str(days), 'location': r.choice(towns),
                     'seats': str(r.randint(0, 12)), 'fee': reg.money(r.choice([295, 350, 425, 495, 650, 895]) * days)}
                rows.append(row([v[c] for c in cols]))
        t = T([spec[c] for c in cols], [heads[c] for c in cols], rows)
        table_style(r, t, st)
        items.append(('table', t))
        venue = reg.address(' '.join(company(r).split()[:2]) + ' ' + r.choice(['Training Centre', 'Learning Suite',
                                                                               'Academy']))
        items.append(('h', r.choice(['Venue and bookings', 'How to book'])))
        contact = person(r)
        items.append(('blocks', [{'head': 'Venue', 'lines': venue},
                                 {'head': 'Bookings', 'lines': [contact, reg.phone(),
                                                                email(contact, 'Academy Training Ltd')]}], {}))
        items.append(('p', 'Cancellations made less than %d days before a course are charged in full. You may send a '
                      'colleague in your place at no extra cost.' % r.choice([7, 10, 14]), para_opts(r, st)))
    else:
        ev = r.choice(['Sales Kickoff', 'Partner Summit', 'Customer Advisory Day', 'Product Roadshow',
                       'Channel Partner Conference'])
        items.append(('title', '%s %d' % (ev, year)))
        d0 = datetime.date(year, r.randint(1, 11), r.randint(1, 20))
        venue = reg.address(r.choice(['The Corn Exchange', 'Riverside Conference Centre', 'Grand Harbour Hotel',
                                      'Innovation Hub']))
        items.append(('blocks', [{'head': 'Venue', 'lines': venue},
                                 {'head': 'Event details',
                                  'kv': [('Dates', '%s to %s' % (reg.date(d0), reg.date(d0 + datetime.timedelta(days=1)))),
                                         ('Registration', 'from 08:15'), ('Dress code', r.choice(['Business casual',
                                                                                                 'Smart casual'])),
                                         ('Contact', reg.phone())],
                                  'sep': r.choice([':', ''])}], {'stack': r.random() < 0.2}))
        items.append(('p', 'Welcome to the %s. Sessions in the main hall are recorded; breakout sessions are not. '
                      'Please scan your badge at the door of each room.' % ev, para_opts(r, st)))
        cols = pick_cols(r, ['time', 'session'], ['speaker', 'room', 'track'], 2, 5)
        cols = arrange(cols, ['time', 'session', 'speaker', 'track', 'room'])
        heads = {'time': 'Time', 'session': 'Session', 'speaker': r.choice(['Speaker', 'Presenter', 'Host']),
                 'room': r.choice(['Room', 'Location']), 'track': 'Track'}
        spec = {'time': col('l'), 'session': col('l', True, r.choice([60, 75, 90])), 'speaker': col('l', True, 40),
                'room': col(r.choice('lc')), 'track': col('l')}
        sess = ['Welcome and year in review', 'Keynote: winning in a tighter market', 'Product roadmap and demo',
                'Breakout: pricing and packaging changes', 'Panel: what our best customers told us',
                'Lunch and partner exhibition', 'Territory planning workshop', 'Awards and closing remarks',
                'Hands-on lab: building a mutual action plan', 'Coffee break', 'Case study: Northgate Logistics',
                'Breakout: renewals playbook', 'Networking drinks']
        rows = []
        for day in range(r.choice([1, 2])):
            dd = d0 + datetime.timedelta(days=day)
            rows.append(row([dd.strftime(r.choice(['%A %d %B', 'Day %d, ' % (day + 1) + '%A']))], 'group'))
            tmin = 9 * 60
            for s in r.sample(sess, r.randint(4, 7)):
                dur = r.choice([15, 30, 45, 60, 90])
                tm = r.choice(['%02d:%02d', '%02d.%02d']) % (tmin // 60, tmin % 60)
                if r.random() < 0.3:
                    tm += ' - %02d:%02d' % ((tmin + dur) // 60, (tmin + dur) % 60) if ':' in tm else ''
                v = {'time': tm, 'session': s, 'speaker': person(r) + (', ' + company(r).split()[0] if r.random() < 0.3 else ''),
                     'room': r.choice(['Main hall', 'Room 2', 'Room 3', 'Terrace', 'Library', 'Studio B']),
                     'track': r.choice(['All', 'Sales', 'Partners', 'Technical'])}
                if 'break' in s.lower() or 'lunch' in s.lower() or 'drinks' in s.lower():
                    v['speaker'] = ''
                rows.append(row([v[c] for c in cols]))
                tmin += dur
        t = T([spec[c] for c in cols], [heads[c] for c in cols] if r.random() < 0.85 else None, rows)
        table_style(r, t, st)
        items.append(('h', r.choice(['Agenda', 'Programme' if reg.name != 'us' else 'Program', 'Schedule'])))
        items.append(('table', t))
        if r.random() < 0.6:
            prices = T([col('l'), col('r'), col('r')], ['Ticket', 'Early bird', 'Standard'],
                       [row([n, reg.money(a), reg.money(a * 1.3)]) for n, a in
                        [('Customer', 0), ('Partner', 195), ('Guest', 345), ('Dinner only', 85)][:r.randint(2, 4)]],
                       width='auto')
            table_style(r, prices, st)
            items.append(('h', 'Tickets'))
            items.append(('table', prices))
    return items


@kind
def k_payslip(r, st):
    """A pay slip: employer and employee blocks, pay details, earnings and deductions, net pay, a note."""
    reg = Region(r, st)
    co, emp = company(r), person(r)
    year = r.choice([2024, 2025])
    m = r.randint(1, 12)
    items = []
    lh = reg.address(co)
    items.append(('blocks', [{'head': None, 'lines': lh}], {'pos': r.choice(['left', 'right'])}))
    items.append(('title', r.choice(['Payslip', 'Pay Statement', 'Earnings Statement' if reg.name == 'us' else 'Pay Slip'])))
    emp_b = {'head': r.choice(['Employee', None]), 'lines': [emp] + reg.address('')[1:][:3]}
    det = {'head': r.choice(['Pay details', 'Payment', None]),
           'kv': [('Pay date', reg.date(datetime.date(year, m, r.choice([25, 28])))),
                  ('Pay period', '%s %d' % (MONTHS[m - 1], year)),
                  ('Payroll no.', str(r.randint(1000, 99999)))] +
                 ([('Tax code', r.choice(['1257L', 'BR', '1185L'])), ('NI number', 'QQ %02d %02d %02d C' % (
                     r.randint(10, 99), r.randint(10, 99), r.randint(10, 99)))] if reg.name == 'uk' else
                  [('SSN', 'XXX-XX-%04d' % r.randint(1000, 9999))] if reg.name == 'us' else
                  [('Tax class', str(r.randint(1, 5)))]),
           'sep': r.choice([':', '']), 'boldlabel': r.random() < 0.4}
    items.append(('blocks', [emp_b, det], {}))
    salary = r.choice([2400, 2850, 3200, 3900, 4600, 5250])
    ecols = r.choice([['desc', 'amount'], ['desc', 'hours', 'rate', 'amount'], ['desc', 'amount', 'ytd'],
                      ['desc', 'hours', 'rate', 'amount', 'ytd']])
    eh = {'desc': r.choice(['Earnings', 'Description', 'Payments']), 'hours': r.choice(['Hours', 'Units']),
          'rate': 'Rate', 'amount': r.choice(['Amount', 'This period', 'Current']), 'ytd': r.choice(['YTD', 'Year to date'])}
    erows = []
    gross = 0.0
    lines = [('Basic salary', None, None, salary), ('Overtime at 1.5', r.choice([4, 6, 7.5, 10]), None, None),
             ('Commission', None, None, round(r.uniform(150, 2400), 2)), ('Car allowance', None, None, 450.0),
             ('Bonus', None, None, round(r.uniform(200, 900), 2))]
    lines = [lines[0]] + r.sample(lines[1:], r.randint(1, 3))
    for nm, hrs_, rt, amt in lines:
        rate = round(salary / 162.5 * (1.5 if 'Overtime' in nm else 1), 2)
        if amt is None:
            amt = round(hrs_ * rate, 2)
        gross += amt
        v = {'desc': nm, 'hours': ('%.2f' % (hrs_ if hrs_ else 162.5)) if hrs_ or nm == 'Basic salary' else '',
             'rate': reg.money(rate) if hrs_ or nm == 'Basic salary' else '', 'amount': reg.money(amt),
             'ytd': reg.money(amt * m)}
        erows.append(row([v[c] for c in ecols]))
    erows.append(total_row(ecols, 'total', r.choice(['Gross pay', 'Total earnings']),
                           {'amount': reg.money(gross), 'ytd': reg.money(gross * m)}, r))
    tax_names = {'uk': ['Income tax', 'National Insurance', 'Pension 5%', 'Student loan'],
                 'us': ['Federal income tax', 'Social Security', 'Medicare', 'State income tax', '401(k) 6%'],
                 'eu': ['Wage tax', 'Social insurance', 'Pension fund', 'Health insurance']}[reg.name]
    dn = tax_names[:2] + r.sample(tax_names[2:], r.randint(1, len(tax_names) - 2))
    dcols = r.choice([['desc', 'amount'], ['desc', 'amount', 'ytd']])
    dh = {'desc': r.choice(['Deductions', 'Description']), 'amount': eh['amount'], 'ytd': eh.get('ytd', 'YTD')}
    drows = []
    ded = 0.0
    for nm in dn:
        a = round(gross * r.uniform(0.02, 0.2), 2)
        ded += a
        v = {'desc': nm, 'amount': reg.money(a), 'ytd': reg.money(a * m)}
        drows.append(row([v[c] for c in dcols]))
    drows.append(total_row(dcols, 'total', 'Total deductions', {'amount': reg.money(ded), 'ytd': reg.money(ded * m)}, r))
    spec = {'desc': col('l'), 'hours': col('r'), 'rate': col('r'), 'amount': col('r'), 'ytd': col('r')}
    te = T([dict(spec[c]) for c in ecols], [eh[c] for c in ecols], erows, width=r.choice(['full', 'auto']))
    td = T([dict(spec[c]) for c in dcols], [dh[c] for c in dcols], drows, width=te['width'])
    table_style(r, te, st)
    for k in ('rules', 'zebra', 'head_bg', 'head_bold', 'head_align', 'pad', 'hpad', 'total_rule', 'valign', 'pos'):
        td.setdefault(k, te[k])
    table_style(r, td, st)
    items.append(('table', te))
    items.append(('table', td))
    net = gross - ded
    sumt = r.choice(['row', 'kv', 'para'])
    if sumt == 'row':
        s = T([col('r'), col('r'), col('r')], ['Gross pay', 'Deductions', 'Net pay'],
              [row([reg.money(gross), reg.money(ded), reg.money(net)], 'total')], width='auto',
              pos=r.choice(['left', 'right']), total_rule='none')
        table_style(r, s, st)
        items.append(('table', s))
    elif sumt == 'kv':
        s = T([col('l'), col('r')], None, [row(['Net pay', reg.money(net)], 'total')], width='auto', pos='right',
              total_rule=r.choice(['none', 'single']))
        table_style(r, s, st)
        items.append(('table', s))
    else:
        items.append(('p', 'Net pay: %s' % reg.money(net, True), {'bold': True, 'align': 'left'}))
    items.append(('p', 'Paid by bank transfer to the account ending %04d on %s.' % (
        r.randint(0, 9999), reg.date(datetime.date(year, m, r.choice([25, 28])))), {'align': 'left'}))
    if r.random() < 0.7:
        items.append(('h', r.choice(['Messages', 'Notes from payroll'])))
        items.append(('p', r.choice([
            'Annual leave remaining: %d days. Please book summer leave through the HR portal by the end of %s.'
            % (r.randint(3, 24), MONTHS[(m + 1) % 12]),
            'From next month, pension contributions rise to %d%% of qualifying earnings. No action is needed.'
            % r.choice([6, 7, 8]),
            'Your P60 for last tax year is available to download. Keep it with your tax records.'
            if reg.name == 'uk' else 'Open enrollment for benefits closes on the last working day of %s.'
            % MONTHS[(m + 1) % 12]]), para_opts(r, st)))
    items.append(('p', 'This payslip is confidential. Questions to payroll at %s.' % email('payroll team', co),
                  {'small': True, 'align': 'left'}))
    return items


@kind
def k_renewal(r, st):
    """A subscription renewal notice: letterhead, customer beside notice details, paragraphs, the renewal table."""
    reg = Region(r, st)
    vend, cust = company(r), company(r)
    am, contact = person(r), person(r)
    d0 = someday(r)
    due = d0 + datetime.timedelta(days=r.choice([30, 45, 60, 90]))
    items = []
    vend_b = {'head': None, 'lines': reg.address(vend)}
    if r.random() < 0.5:
        vend_b['lines'] = vend_b['lines'] + [reg.phone()]
    items.append(('blocks', [vend_b], {'pos': r.choice(['left', 'right'])}))
    cust_b = {'head': None, 'lines': [contact] + reg.address(cust)}
    det = {'head': r.choice([None, 'Notice details']),
           'kv': [('Account no.', 'A-%06d' % r.randint(1000, 999999)), ('Notice date', reg.date(d0)),
                  ('Renewal date', reg.date(due)), ('Term', r.choice(['12 months', '24 months', '36 months']))],
           'sep': r.choice([':', '']), 'boldlabel': r.random() < 0.4, 'valign': r.choice(['left', 'right'])}
    items.append(('blocks', [cust_b, det], {}))
    items.append(('title', r.choice(['Subscription renewal notice', 'Your renewal is coming up',
                                     'Notice of renewal'])))
    items.append(('p', 'Dear %s,' % contact.split()[0], {'align': 'left', 'score': False}))
    items.append(('p', 'Your subscription with %s renews on %s. Below are the products on your account and the '
                  'prices that will apply for the next term. If nothing changes, we will invoice the renewal '
                  '%d days before that date.' % (vend.split()[0] + ' ' + vend.split()[1], reg.date(due),
                                                 r.choice([14, 30])), para_opts(r, st)))
    cols = pick_cols(r, ['product', 'total'], ['code', 'qty', 'term', 'current', 'unit'], 3, 6)
    cols = arrange(cols, ['code', 'product', 'qty', 'term', 'current', 'unit', 'total'])
    heads = {'code': 'SKU', 'product': r.choice(['Product', 'Subscription', 'Item']), 'qty': r.choice(['Qty', 'Users',
                                                                                                     'Licences']),
             'term': 'Term', 'current': reg.head('Current price'), 'unit': reg.head(r.choice(['Unit price',
                                                                                             'Renewal price'])),
             'total': reg.head(r.choice(['Total', 'Annual total', 'Amount']))}
    spec = {'code': col('l'), 'product': col('l', True, 55), 'qty': col(r.choice('rc')), 'term': col('l'),
            'current': col('r'), 'unit': col('r'), 'total': col('r')}
    for c in ('current', 'unit', 'total'):
        spec[c]['num'] = True
    rows = []
    tot = 0.0
    uplift = r.choice([0, 3, 4.5, 5, 7])
    for p in r.sample(PRODUCTS, r.randint(2, 5)):
        qn = r.choice([1, 1, 5, 10, 25, 40, 120])
        cur = round(r.uniform(8, 400), 2)
        new = round(cur * (1 + uplift / 100), 2)
        tot += qn * new
        v = {'code': '%s-%03d' % (''.join(w[0] for w in p.split()[:2]).upper(), r.randint(100, 999)), 'product': p,
             'qty': str(qn), 'term': r.choice(['Annual', '12 months']), 'current': reg.money(cur),
             'unit': reg.money(new), 'total': reg.money(qn * new)}
        rows.append(row([v[c] for c in cols]))
    rows.append(total_row(cols, 'total', r.choice(['Total', 'Renewal total', 'Total excl. tax']),
                          {'total': reg.money(tot)}, r))
    t = T([spec[c] for c in cols], [heads[c] for c in cols], rows)
    table_style(r, t, st)
    items.append(('table', t))
    if uplift:
        items.append(('p', 'Prices have risen by %s in line with our annual price review. Multi-year terms lock in '
                      'the current price.' % pct(uplift), para_opts(r, st)))
    items.append(('p', r.choice([
        'To renew, sign and return the enclosed order form or reply to this notice by %s. To change the number of '
        'users, contact your account manager before the renewal date.',
        'No action is needed if you wish to continue. To cancel or change your plan, tell us in writing before %s.',
        'Please confirm your purchase order number by %s so that the invoice can be matched.']) % reg.date(
            due - datetime.timedelta(days=14)), para_opts(r, st)))
    items.append(('p', 'Kind regards,', {'align': 'left', 'score': False}))
    items.append(('blocks', [{'head': None, 'lines': [am, 'Account Manager', reg.phone(), email(am, vend)]}],
                  {'pos': 'left'}))
    return items


# ---------------------------------------------------------------- main

MAKERS = ['weasyprint', 'reportlab', 'groff', 'latex']
RENDER = {'weasyprint': render_html, 'reportlab': render_rl, 'groff': render_groff, 'latex': render_latex}


def make(kind_name, seed, i, outdir):
    maker = MAKERS[(seed + i) % 4]
    r = random.Random('%s/%d/%d' % (kind_name, seed, i))
    st = choose_style(r, maker)
    st['seed'] = seed * 1000 + i
    items = KINDS[kind_name](r, st)
    base = os.path.join(outdir, '%s-%d-%03d' % (kind_name, seed, i))
    RENDER[maker](items, st, base + '.pdf')
    json.dump(truth(items, maker), open(base + '.json', 'w'), ensure_ascii=False, indent=1)
    return base


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in KINDS:
        sys.exit('usage: office-pages.py KIND SEED COUNT OUTDIR   (KIND one of %s)' % ', '.join(sorted(KINDS)))
    k, seed, count, outdir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        make(k, seed, i, outdir)


if __name__ == '__main__':
    main()
