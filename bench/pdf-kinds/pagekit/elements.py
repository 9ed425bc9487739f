"""Page machinery shared by account-pages.py and customer-pages.py: the words a page is drawn
from, the page described as a list of elements (titles, paragraphs, blocks side by side, tables,
lists), the truth taken from that description, and the four makers that set it (WeasyPrint,
ReportLab, groff, LaTeX), each in its own natural way, so all four are judged alike."""
import sys, os, json, random, subprocess, tempfile, html, shutil, re, collections

MAKERS = ['weasyprint', 'reportlab', 'groff', 'latex']

# ---------------------------------------------------------------- words

FIRST = ('James Olivia Priya Tomasz Aisha Daniel Mei Lucas Fatima Henrik Grace Mateo Sofia Rahul '
         'Eleanor Kwame Ingrid Oscar Chloe Ravi Hannah Diego Niamh Yusuf Claire Marcus Leah Anders '
         'Beatriz Samuel Keiko Patrick Amara Felix Rosa Victor Imogen Tariq Nadia Connor').split()
LAST = ('Whitfield Okafor Brennan Nakamura Lindqvist Castellano Harrow Pemberton Mbeki Sorensen '
        'Fairclough Delgado Ashworth Kowalski Thornbury Osei Varga Lindgren Achterberg Moreau '
        'Hargreaves Quinlan Bishop Rasmussen Ferreira Donnelly Yilmaz Patel Chen Novak MacLeod '
        'Abernathy Sinclair Eriksen Calloway Gupta').split()
CO1 = ('Northgate Bramley Kestrel Harbor Silverline Meridian Oakfield Bluewater Granite Redwood '
       'Alder Beacon Summit Riverside Copperleaf Westmoor Lakeshore Pinecrest Fenwick Ashgrove '
       'Highfield Brightwater Corrib Larkspur Halden Marlow Stonebridge Juniper Foxglove').split()
CO2 = ['Foods', 'Logistics', 'Engineering', 'Supplies', 'Systems', 'Dental', 'Hospitality', 'Print',
       'Labs', 'Components', 'Outfitters', 'Hardware', 'Analytics', 'Medical', 'Packaging',
       'Interiors', 'Cycles', 'Coffee Roasters', 'Office Supply', 'Hotels', 'Facilities', 'Retail']
CO3 = ['Ltd', 'Inc.', 'LLC', 'Co.', 'plc', '', '', 'Group', 'Limited']
STREETS = ['Mill Lane', 'Station Road', 'Cedar Avenue', 'Harbour Street', 'Kings Road', 'Elm Park',
           'Wharf Road', 'Market Street', 'Canal Side', 'Victoria Street', 'Maple Drive',
           'Industrial Way', 'Riverside Drive', 'Bridge Street', 'Orchard Way', 'Foundry Lane',
           'Quay Street', 'Chapel Walk', 'Beacon Road', 'Sycamore Close']
SECOND = ['Unit {n}, Kestrel Park', 'Suite {n}', 'Building {L}, Harbour Court', 'Floor {n}',
          'Unit {n}, Westgate Trading Estate', 'Dock {n}, Northside Depot', 'Room {n}0{n}']
TOWNS = [('Leeds LS1 4DY', 'United Kingdom'), ('Harrogate HG1 2PQ', 'United Kingdom'),
         ('Bristol BS1 6QH', 'United Kingdom'), ('Norwich NR2 4TE', 'United Kingdom'),
         ('Cardiff CF10 3AT', 'United Kingdom'), ('Reading RG1 3EU', 'United Kingdom'),
         ('York YO1 7HH', 'United Kingdom'), ('Exeter EX1 1QA', 'United Kingdom'),
         ('Derby DE1 2FS', 'United Kingdom'), ('Inverness IV1 1HY', 'United Kingdom'),
         ('Dayton, OH 45402', 'USA'), ('Boise, ID 83702', 'USA'), ('Madison, WI 53703', 'USA'),
         ('Raleigh, NC 27601', 'USA'), ('Tucson, AZ 85701', 'USA'), ('Spokane, WA 99201', 'USA'),
         ('Omaha, NE 68102', 'USA'), ('Savannah, GA 31401', 'USA'), ('Burlington, VT 05401', 'USA'),
         ('Cork T12 X5R2', 'Ireland'), ('Galway H91 E2K3', 'Ireland'),
         ('3011 AB Rotterdam', 'Netherlands'), ('8000 Aarhus C', 'Denmark'),
         ('9000 Ghent', 'Belgium'), ('Oslo 0150', 'Norway')]

# (short name, long description, price low, price high, unit)
GOODS = [
    ('Task chair, mesh back', 'Ergonomic task chair with mesh back, adjustable arms and lumbar support, graphite frame', 120, 340, 'ea'),
    ('Standing desk 160 cm', 'Electric sit and stand desk, 160 x 80 cm oak top, dual motor with memory keypad', 380, 790, 'ea'),
    ('Barcode scanner BX200', 'Handheld barcode scanner with charging cradle, USB cable and wrist strap', 85, 210, 'ea'),
    ('Thermal labels 100 x 150', 'Direct thermal shipping labels, 100 x 150 mm, 500 labels a roll, permanent adhesive', 9, 24, 'roll'),
    ('Pallet wrap 500 mm', 'Cast stretch film for hand wrapping, 500 mm wide, 17 micron, clear', 6, 15, 'roll'),
    ('Coffee beans, house blend', 'Medium roast house blend espresso beans from Brazil and Ethiopia, 1 kg valve bag', 14, 29, 'bag'),
    ('Nitrile gloves, large', 'Powder free nitrile examination gloves, size large, blue, box of 100', 5, 12, 'box'),
    ('Copy paper A4 80 gsm', 'Bright white multipurpose copy paper, A4, 80 gsm, 5 reams to a carton', 18, 34, 'ctn'),
    ('Monitor arm, dual', 'Gas spring dual monitor arm for screens up to 32 inches, desk clamp and grommet mount', 95, 260, 'ea'),
    ('Headset Pro 40', 'Wireless office headset with noise cancelling boom microphone and charging stand', 110, 280, 'ea'),
    ('Cable ties 300 mm', 'Nylon cable ties, 300 x 4.8 mm, black, UV resistant, bag of 100', 3, 9, 'bag'),
    ('Shelving bay 2000 mm', 'Boltless steel shelving bay, 2000 x 900 x 450 mm, five shelves, galvanised', 140, 310, 'bay'),
    ('Hand sanitiser 5 L', 'Alcohol hand sanitiser gel, 70 percent, 5 litre refill with pump', 19, 45, 'ea'),
    ('Spare filter cartridge', 'Replacement carbon filter cartridge for the AquaPure 300 water cooler, six month life', 22, 58, 'ea'),
    ('Label printer LP420', 'Desktop thermal label printer, 203 dpi, USB and Ethernet, prints up to 104 mm wide', 240, 520, 'ea'),
    ('Safety boots, size 9', 'Composite toe safety boots with slip resistant sole and waterproof leather upper', 48, 115, 'pair'),
    ('Storage crate 60 L', 'Stackable plastic storage crate with hinged lid, 60 litres, grey', 11, 27, 'ea'),
    ('Conference phone CP9', 'Conference speakerphone with three microphones and a range of four metres', 260, 640, 'ea'),
    ('Software licence, annual', 'Annual subscription for one named user, including updates and standard support', 180, 960, 'user'),
    ('Onsite training day', 'One day of onsite training for up to eight staff, trainer travel included', 650, 1400, 'day'),
    ('Installation service', 'Installation and commissioning by a certified engineer, including removal of packaging', 150, 600, 'job'),
    ('Laptop stand, aluminium', 'Folding aluminium laptop stand with six height settings and a travel pouch', 25, 65, 'ea'),
    ('Packing tape 48 mm', 'Low noise polypropylene packing tape, 48 mm x 66 m, brown, six rolls', 7, 16, 'pack'),
    ('Whiteboard 1200 x 900', 'Magnetic drywipe whiteboard, 1200 x 900 mm, aluminium frame and pen tray', 70, 160, 'ea'),
    ('Espresso machine service', 'Annual service of a two group espresso machine with gaskets, shower screens and descale', 180, 420, 'visit'),
    ('Floor mat 90 x 150', 'Entrance floor mat with rubber backing, 90 x 150 cm, charcoal', 35, 95, 'ea'),
]
REPS = ['Account Manager', 'Customer Success Manager', 'Sales Executive', 'Support Engineer',
        'Purchasing Officer', 'Operations Lead', 'Finance Assistant', 'Returns Coordinator']
MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
          'September', 'October', 'November', 'December']


class Words:
    """All the random words of one page, from one seeded source."""
    def __init__(self, rnd):
        self.r = rnd
        self.used = set()
        self.money_style = None
        self.date_style = rnd.choice(['iso', 'dmy', 'mdy', 'dmon', 'mond', 'dot'])
        self.year = rnd.choice([2024, 2025])

    def uniq(self, f):
        for _ in range(200):
            v = f()
            if v not in self.used:
                self.used.add(v)
                return v
        return v

    def person(self):
        return self.uniq(lambda: self.r.choice(FIRST) + ' ' + self.r.choice(LAST))

    def company(self):
        def f():
            s = self.r.choice(CO3)
            return ' '.join(x for x in (self.r.choice(CO1), self.r.choice(CO2), s) if x)
        return self.uniq(f)

    def town(self):
        return self.uniq(lambda: self.r.choice(TOWNS))

    def address(self, company=None, attn=None, nlines=None):
        """3 to 5 lines: company, (person), street, (second line), town, (country)."""
        r = self.r
        lines = [company or self.company()]
        if attn is None:
            attn = r.random() < 0.4
        if attn:
            lines.append(r.choice(['Attn: ', 'FAO ', '']) + self.person())
        lines.append('%d %s' % (r.randint(2, 480), self.uniq(lambda: r.choice(STREETS))))
        if r.random() < 0.35:
            lines.append(r.choice(SECOND).format(n=r.randint(2, 9), L=r.choice('ABCDEF')))
        town, country = self.town()
        lines.append(town)
        if r.random() < 0.35 or country not in ('United Kingdom', 'USA'):
            lines.append(country)
        if nlines:
            while len(lines) > nlines and len(lines) > 3:
                del lines[1 if attn else 2]
        return lines

    def code(self, pat):
        """pat: A letter, 9 digit, other kept."""
        r = self.r
        return self.uniq(lambda: ''.join(r.choice('ABCDEFGHJKLMNPRSTUVWXYZ') if c == 'A' else
                                         str(r.randint(0, 9)) if c == '9' else c for c in pat))

    def date(self, month=None, day=None, style=None):
        r = self.r
        m = month or r.randint(1, 12)
        d = day or r.randint(1, 28)
        y = self.year
        st = style or self.date_style
        return {'iso': '%d-%02d-%02d' % (y, m, d), 'dmy': '%02d/%02d/%d' % (d, m, y),
                'mdy': '%02d/%02d/%d' % (m, d, y), 'dmon': '%d %s %d' % (d, MONTHS[m - 1][:3], y),
                'mond': '%s %d, %d' % (MONTHS[m - 1], d, y), 'dot': '%02d.%02d.%d' % (d, m, y)}[st]

    def long_date(self, m=None, d=None):
        r = self.r
        m = m or r.randint(1, 12)
        d = d or r.randint(1, 28)
        return r.choice(['%d %s %d' % (d, MONTHS[m - 1], self.year), '%s %d, %d' % (MONTHS[m - 1], d, self.year)])

    def pick_money(self, maker):
        r = self.r
        opts = ['usd', 'gbp', 'eur', 'eurx', 'plain', 'code']
        if maker == 'latex':
            opts.remove('eur')   # no euro glyph in most LaTeX text fonts
            opts.remove('eurx')
        self.money_style = r.choice(opts)
        self.cur_code = {'usd': 'USD', 'gbp': 'GBP', 'eur': 'EUR', 'eurx': 'EUR', 'plain': r.choice(['USD', 'GBP', 'EUR']),
                         'code': r.choice(['USD', 'GBP', 'EUR', 'CAD', 'AUD'])}[self.money_style]
        self.sym_in_cells = r.random() < 0.5

    def money(self, x, sym=None):
        st = self.money_style
        if sym is None:
            sym = self.sym_in_cells
        neg = x < 0
        x = abs(x)
        if st == 'eurx':
            s = '{:,.2f}'.format(x).replace(',', ' ').replace('.', ',').replace(' ', '.')
            s = (s + ' \u20ac') if sym else s
        else:
            s = '{:,.2f}'.format(x)
            if sym:
                s = {'usd': '$', 'gbp': '\u00a3', 'eur': '\u20ac', 'plain': '', 'code': self.cur_code + ' '}[st] + s
        return ('-' + s) if neg else s

    def qty(self, lo=1, hi=40):
        return self.r.randint(lo, hi)


# ---------------------------------------------------------------- page description

def T(text, level=1):
    return {'t': 'title', 'text': text, 'level': level}


def P(text, size='n', align=None):
    return {'t': 'para', 'text': text, 'size': size, 'align': align}


def L(items, numbered=False):
    return {'t': 'list', 'items': items, 'numbered': numbered}


def B(label, lines=None, pairs=None):
    """A block: lines, or label/value pairs (set as a little two column table or 'Label: value')."""
    return {'label': label, 'lines': lines or [], 'pairs': pairs}


def BLOCKS(blocks, r):
    return {'t': 'blocks', 'blocks': blocks, 'gap': r.choice([0, 0, 1]), 'widths': None}


def TABLE(r, cols, head, rows, **kw):
    """cols: list of (align, wrap); rows: list of dicts {cells, span, kind}."""
    t = {'t': 'table', 'cols': [{'a': a, 'wrap': w} for a, w in cols], 'head': head, 'rows': rows,
         'rules': r.choice(['none', 'grid', 'horiz', 'booktabs', 'box', 'headonly']),
         'hdgap': r.random() < 0.35, 'hdshade': r.random() < 0.3, 'hdbold': r.random() < 0.85,
         'full': r.random() < 0.6, 'pos': r.choice(['left', 'left', 'center']),
         'zebra': r.random() < 0.15, 'pad': r.choice([2, 3, 4, 6])}
    t.update(kw)
    return t


def row(cells, kind='body', span=None, gap=False, rule=False):
    return {'cells': cells, 'kind': kind, 'span': span, 'gap': gap, 'rule': rule}


def total_rows(r, ncols, pairs, style=None):
    """Totals set under a table, the label spanning the columns before the value or in the
    column just before it."""
    style = style or r.choice(['span', 'last2'])
    out = []
    for k, (lab, val) in enumerate(pairs):
        if style == 'span' and ncols > 2:
            out.append(row([lab, val], kind='total', span=[ncols - 1, 1], gap=(k == 0 and r.random() < 0.5),
                           rule=(k == 0 and r.random() < 0.6) or (k == len(pairs) - 1 and r.random() < 0.4)))
        else:
            out.append(row([''] * (ncols - 2) + [lab, val], kind='total', gap=(k == 0 and r.random() < 0.5),
                           rule=(k == 0 and r.random() < 0.5)))
    return out


def truth(page):
    units, paras, blocks = [], [], []
    for e in page['els']:
        t = e['t']
        if t == 'title' and e.get('truth', True):
            paras.append(e['text'])
        elif t == 'para':
            paras.append(e['text'])
        elif t == 'list':
            paras.extend(e['items'])
        elif t == 'blocks':
            for b in e['blocks']:
                lines = ([b['label']] if b['label'] else []) + list(b['lines'])
                if b['pairs']:
                    lines += ['%s %s' % (k, v) for k, v in b['pairs']]
                blocks.append(lines)
        elif t == 'table':
            if e['head']:
                units.append([c for c in e['head'] if c])
            for rw in e['rows']:
                cs = [c for c in rw['cells'] if c]
                if cs:
                    units.append(cs)
    return units, paras, blocks


def truth_ok(units, paras, blocks):
    """A right reading must score right: no block line may be found in another block, nor in a
    text holding lines of two blocks."""
    for i, b in enumerate(blocks):
        for j, c in enumerate(blocks):
            if i != j and any(x in y for x in b if len(x) > 6 for y in c):
                return False
    texts = paras + [' '.join(u) for u in units] + [l for b in blocks for l in b]
    for t in texts:
        if sum(1 for b in blocks if any(len(x) > 6 and x in t for x in b)) >= 2:
            return False
    for t in texts:
        if "'" in t or '"' in t or re.search(r'[A-Za-z]-[A-Za-z]', t):
            return False
    return True


# ---------------------------------------------------------------- kinds

def pick_cols(r, must, optional, lo, hi):
    n = r.randint(lo, hi)
    extra = [c for c in optional if c not in must]
    r.shuffle(extra)
    chosen = set(must) | set(extra[:max(0, n - len(must))])
    return chosen


# ---------------------------------------------------------------- common layout choices

def layout(r, maker):
    lay = {'paper': r.choice(['a4', 'a4', 'letter']), 'size': r.choice([9, 9.5, 10, 10, 10.5, 11, 12]),
           'margin': r.choice([1.5, 2, 2, 2.5, 3]),   # cm
           'justify': r.random() < 0.3, 'parskip': r.random() < 0.7}
    if maker == 'weasyprint':
        lay['font'] = r.choice(['DejaVu Sans', 'DejaVu Serif', 'Latin Modern Roman', 'Latin Modern Sans', 'Bitstream Charter', 'Utopia', 'DejaVu Sans Condensed'])
    elif maker == 'reportlab':
        lay['font'] = r.choice(['Helvetica', 'Times-Roman', 'DejaVuSans', 'DejaVuSerif', 'Helvetica'])
    elif maker == 'groff':
        lay['font'] = r.choice(['T', 'T', 'H', 'H', 'C'])
        lay['size'] = int(lay['size'])
    else:
        lay['font'] = r.choice(['lmodern', 'mathptmx', 'helvet', 'charter', 'mathpazo', 'utopia'])
        lay['size'] = r.choice([10, 11, 12])
    return lay


def colwidths(t, avail, size, measure=None):
    """Rough widths in points: the natural width of each plain column, the rest shared by the
    wrapping columns (the longer text getting more)."""
    n = len(t['cols'])
    lens = [[''] for _ in range(n)]
    if t['head']:
        for k, h in enumerate(t['head']):
            lens[k].append(h + ' ')     # headers are often bold
    for rw in t['rows']:
        k = 0
        for c, sp in zip(rw['cells'], rw['span'] or [1] * len(rw['cells'])):
            if sp == 1:
                lens[k].append(c)
            k += sp
    if measure:
        # the maker can measure its own text: its width plus the cell padding
        nat = [max(measure(x) for x in col) + 14 for col in lens]
    else:
        nat = [max(len(x) for x in col) * size * 0.6 + 2 * t['pad'] + 12 for col in lens]
    wrap = [k for k in range(n) if t['cols'][k]['wrap']]
    if not wrap and sum(nat) > avail:
        # too wide to set on one line each: let the widest text column wrap, as an author would
        text = [k for k in range(n) if t['cols'][k]['a'] == 'l']
        if text:
            k = max(text, key=lambda k: nat[k])
            t['cols'][k]['wrap'] = True
            wrap = [k]
    if not wrap:
        tot = sum(nat)
        if t['full']:
            return [x * avail / tot for x in nat]
        return nat
    rest = avail - sum(nat[k] for k in range(n) if k not in wrap)
    rest = max(rest, avail * 0.22 * len(wrap))
    wsum = sum(min(nat[k], 400) for k in wrap)
    out = list(nat)
    for k in wrap:
        out[k] = rest * min(nat[k], 400) / wsum
    return out


# ---------------------------------------------------------------- WeasyPrint

def make_weasy(page, r, path):
    from weasyprint import HTML
    lay = page['lay']
    e = html.escape
    ps = {'a4': 'A4', 'letter': 'letter'}[lay['paper']]
    css = ['@page { size: %s; margin: %.1fcm; }' % (ps, lay['margin']),
           'body { font-family: "%s"; font-size: %spt; line-height: %.2f; font-variant-ligatures: none; }' % (
               lay['font'], lay['size'], r.choice([1.2, 1.3, 1.4])),
           'p { margin: 0 0 %dpt 0; %s }' % (r.choice([4, 6, 8]), 'text-align: justify;' if lay['justify'] else ''),
           'h1 { font-size: %.1fpt; margin: %dpt 0 %dpt 0; }' % (lay['size'] * r.choice([1.5, 1.8, 2.2]), r.choice([0, 4]), r.choice([6, 10, 14])),
           'h2 { font-size: %.1fpt; margin: 10pt 0 4pt 0; }' % (lay['size'] * r.choice([1.1, 1.25, 1.4])),
           'p.s { font-size: %.1fpt; }' % (lay['size'] * 0.85),
           'table.d { border-collapse: collapse; margin: 8pt 0 10pt 0; }',
           '.blk { vertical-align: top; }']
    body = []
    tablestyle = r.choice(['flex', 'table', 'float', 'grid'])
    for el in page['els']:
        t = el['t']
        if t == 'title':
            body.append('<h%d>%s</h%d>' % (el['level'], e(el['text']), el['level']))
        elif t == 'para':
            st = ' style="text-align:%s"' % el['align'] if el['align'] else ''
            body.append('<p class="%s"%s>%s</p>' % (el['size'], st, e(el['text'])))
        elif t == 'list':
            tag = 'ol' if el['numbered'] else 'ul'
            body.append('<%s>%s</%s>' % (tag, ''.join('<li>%s</li>' % e(x) for x in el['items']), tag))
        elif t == 'blocks':
            parts = []
            for b in el['blocks']:
                h = '<strong>%s</strong><br>' % e(b['label']) if b['label'] else ''
                if b['pairs']:
                    if r.random() < 0.6:
                        h += '<table style="border-collapse:collapse">%s</table>' % ''.join(
                            '<tr><td style="padding:0 10pt 1pt 0; white-space:nowrap">%s</td><td style="padding:0 0 1pt 0%s">%s</td></tr>' % (
                                e(k), ';text-align:right' if r.random() < 0.2 else '', e(v)) for k, v in b['pairs'])
                    else:
                        h += '<br>'.join('%s %s' % (e(k), e(v)) for k, v in b['pairs'])
                else:
                    h += '<br>'.join(e(x) for x in b['lines'])
                parts.append(h)
            n = len(parts)
            if n == 1:
                body.append('<div style="margin:6pt 0 10pt %s">%s</div>' % (r.choice(['0', '0', '55%']), parts[0]))
            elif tablestyle == 'flex':
                gap = r.choice([16, 24, 40])
                body.append('<div style="display:flex; margin:6pt 0 12pt 0; justify-content:%s">%s</div>' % (
                    r.choice(['flex-start', 'space-between']),
                    ''.join('<div style="flex:0 0 auto; margin-right:%dpt">%s</div>' % (gap if k < n - 1 else 0, p) for k, p in enumerate(parts))))
            elif tablestyle == 'grid':
                body.append('<div style="display:grid; grid-template-columns:%s; column-gap:%dpt; margin:6pt 0 12pt 0">%s</div>' % (
                    ' '.join([r.choice(['1fr', 'auto'])] * n), r.choice([12, 18, 30]), ''.join('<div>%s</div>' % p for p in parts)))
            elif tablestyle == 'float':
                wdt = r.choice([30, 33]) if n == 3 else r.choice([45, 50])
                body.append('<div style="margin:6pt 0 12pt 0">%s<div style="clear:both"></div></div>' % ''.join(
                    '<div style="float:left; width:%d%%; padding-right:10pt; box-sizing:border-box">%s</div>' % (wdt, p) for p in parts))
            else:
                body.append('<table style="width:100%%; margin:6pt 0 12pt 0; border-collapse:collapse"><tr>%s</tr></table>' % ''.join(
                    '<td class="blk" style="width:%d%%; padding:0 14pt 0 0">%s</td>' % (100 // n, p) for p in parts))
        elif t == 'table':
            body.append(weasy_table(el, r, e))
    doc = '<html><head><meta charset="utf-8"><style>%s</style></head><body>%s</body></html>' % ('\n'.join(css), '\n'.join(body))
    HTML(string=doc).write_pdf(path)
    if os.environ.get('KINDS_KEEP'):
        open(path[:-4] + '.html', 'w').write(doc)


def weasy_table(t, r, e):
    n = len(t['cols'])
    pad = t['pad']
    line = '%.1fpt solid #%s' % (r.choice([0.5, 0.75, 1]), r.choice(['000', '444', '888']))
    thick = '1.2pt solid #000'
    rules = t['rules']
    cs = []
    st = 'width:100%;' if t['full'] else ''
    if t['pos'] == 'center':
        st += 'margin-left:auto; margin-right:auto;'
    if rules == 'box':
        st += 'border:%s;' % line
    if rules == 'booktabs':
        st += 'border-top:%s; border-bottom:%s;' % (thick, thick)

    def cell(tag, text, k, kind, extra='', span=1, first=False):
        a = t['cols'][k]['a']
        style = 'padding:%dpt %dpt;text-align:%s;vertical-align:top;' % (pad, pad + 2, {'l': 'left', 'r': 'right', 'c': 'center'}[a])
        if span == 1 and (a != 'l' or (not t['cols'][k]['wrap'] and shortcol[k])):
            style += 'white-space:nowrap;'
        if rules == 'grid':
            style += 'border:%s;' % line
        elif rules in ('horiz', 'box') and kind != 'head':
            style += 'border-bottom:%s;' % line
        style += extra
        sp = ' colspan="%d"' % span if span > 1 else ''
        return '<%s%s style="%s">%s</%s>' % (tag, sp, style, e(text), tag)

    # dates, codes and other short cells are kept on one line, as a careful author would
    shortcol = [all(len(rw['cells'][k]) <= 16 for rw in t['rows'] if not rw['span'] and k < len(rw['cells'])) for k in range(n)]
    out = ['<table class="d" style="%s">' % st]
    if t['full']:
        out.append('<colgroup>%s</colgroup>' % ''.join('<col%s>' % (' style="width:%d%%"' % r.choice([35, 45, 50]) if c['wrap'] else '')
                                                       for c in t['cols']))
    if t['head']:
        ex = ''
        if t['hdbold']:
            ex += 'font-weight:bold;'
        else:
            ex += 'font-weight:normal;font-style:italic;'
        if t['hdshade']:
            ex += 'background:#dde3ea;'
        if rules in ('booktabs', 'headonly', 'horiz', 'box', 'none'):
            ex += 'border-bottom:%s;' % (line if rules != 'none' or r.random() < 0.5 else '0')
        if t['hdgap']:
            ex += 'padding-bottom:%dpt;' % (pad + 8)
        out.append('<thead><tr>%s</tr></thead>' % ''.join(cell('th', h, k, 'head', ex) for k, h in enumerate(t['head'])))
    out.append('<tbody>')
    for i, rw in enumerate(t['rows']):
        ex = ''
        if rw['kind'] in ('total', 'group'):
            ex += 'font-weight:bold;' if rw['kind'] == 'group' or r.random() < 0.5 else ''
        if rw['gap']:
            ex += 'padding-top:%dpt;' % (pad + 8)
        if rw['rule']:
            ex += 'border-top:%s;' % line
        if t['zebra'] and i % 2 and rw['kind'] == 'body':
            ex += 'background:#f0f0f0;'
        cells = []
        k = 0
        spans = rw['span'] or [1] * len(rw['cells'])
        for c, sp in zip(rw['cells'], spans):
            if rw['kind'] == 'group':
                cells.append(cell('td', c, 0, 'group', ex + 'text-align:left;', sp))
            elif rw['kind'] == 'total' and sp > 1:
                cells.append(cell('td', c, k, 'total', ex + 'text-align:right;', sp))
            else:
                cells.append(cell('td', c, k, rw['kind'], ex, sp))
            k += sp
        out.append('<tr>%s</tr>' % ''.join(cells))
    out.append('</tbody></table>')
    return ''.join(out)


# ---------------------------------------------------------------- ReportLab

def make_reportlab(page, r, path):
    from reportlab.lib.pagesizes import A4, letter
    from reportlab.lib.units import cm
    from reportlab.lib import colors
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.enums import TA_LEFT, TA_RIGHT, TA_CENTER, TA_JUSTIFY
    from reportlab.platypus import SimpleDocTemplate, Paragraph, Spacer, Table, TableStyle, ListFlowable, ListItem
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    lay = page['lay']
    font = lay['font']
    bold = {'Helvetica': 'Helvetica-Bold', 'Times-Roman': 'Times-Bold'}.get(font, font + '-Bold')
    ital = {'Helvetica': 'Helvetica-Oblique', 'Times-Roman': 'Times-Italic'}.get(font, font)
    if font.startswith('DejaVu'):
        d = '/usr/share/fonts/truetype/dejavu/'
        pdfmetrics.registerFont(TTFont(font, d + font + '.ttf'))
        pdfmetrics.registerFont(TTFont(bold, d + font + '-Bold.ttf'))
    size = lay['size']
    lead = size * r.choice([1.2, 1.3, 1.4])
    esc = lambda s: html.escape(s, quote=False)
    base = ParagraphStyle('b', fontName=font, fontSize=size, leading=lead, spaceAfter=r.choice([3, 5, 8]),
                          alignment=TA_JUSTIFY if lay['justify'] else TA_LEFT)
    small = ParagraphStyle('s', parent=base, fontSize=size * 0.85, leading=lead * 0.85)
    h1 = ParagraphStyle('h1', parent=base, fontName=bold, fontSize=size * r.choice([1.5, 1.8, 2.1]), leading=size * 2.4, spaceAfter=8,
                        alignment=r.choice([TA_LEFT, TA_LEFT, TA_CENTER]))
    h2 = ParagraphStyle('h2', parent=base, fontName=bold, fontSize=size * 1.2, leading=size * 1.6, spaceBefore=8, spaceAfter=3)
    cellst = ParagraphStyle('c', parent=base, spaceAfter=0, alignment=TA_LEFT)
    ps = A4 if lay['paper'] == 'a4' else letter
    m = lay['margin'] * cm
    avail = ps[0] - 2 * m
    story = []
    for el in page['els']:
        t = el['t']
        if t == 'title':
            story.append(Paragraph(esc(el['text']), h1 if el['level'] == 1 else h2))
        elif t == 'para':
            st = small if el['size'] == 's' else base
            if el['align']:
                st = ParagraphStyle('x', parent=st, alignment={'right': TA_RIGHT, 'center': TA_CENTER}[el['align']])
            story.append(Paragraph(esc(el['text']), st))
        elif t == 'list':
            items = [ListItem(Paragraph(esc(x), base), leftIndent=18) for x in el['items']]
            story.append(ListFlowable(items, bulletType='1' if el['numbered'] else 'bullet', start=1 if el['numbered'] else None,
                                      bulletFontSize=size, leftIndent=18))
        elif t == 'blocks':
            cells = []
            for b in el['blocks']:
                if b['pairs'] and r.random() < 0.6:
                    data = [[Paragraph(esc(k), cellst), Paragraph(esc(v), cellst)] for k, v in b['pairs']]
                    from reportlab.pdfbase.pdfmetrics import stringWidth
                    kw = max(stringWidth(k, font, size) for k, _ in b['pairs']) + 10
                    vw = max(stringWidth(v, font, size) for _, v in b['pairs']) + 10
                    inner = Table(data, colWidths=[kw, vw], hAlign='LEFT')
                    inner.setStyle(TableStyle([('LEFTPADDING', (0, 0), (-1, -1), 0), ('RIGHTPADDING', (0, 0), (-1, -1), 6),
                                               ('TOPPADDING', (0, 0), (-1, -1), 0), ('BOTTOMPADDING', (0, 0), (-1, -1), 1)]))
                    parts = ([Paragraph('<b>%s</b>' % esc(b['label']), ParagraphStyle('bl', parent=cellst, fontName=bold))] if b['label'] else []) + [inner]
                    cells.append(parts)
                else:
                    lines = (['<font name="%s">%s</font>' % (bold, esc(b['label']))] if b['label'] else []) + \
                            [esc(x) for x in b['lines']] + ['%s %s' % (esc(k), esc(v)) for k, v in (b['pairs'] or [])]
                    cells.append(Paragraph('<br/>'.join(lines), cellst))
            n = len(cells)
            if n == 1:
                tb = Table([cells], colWidths=[avail * 0.5], hAlign=r.choice(['LEFT', 'LEFT', 'RIGHT']))
            else:
                tb = Table([cells], colWidths=[avail / n] * n, hAlign='LEFT')
            tb.setStyle(TableStyle([('VALIGN', (0, 0), (-1, -1), 'TOP'), ('LEFTPADDING', (0, 0), (-1, -1), 0),
                                    ('BOTTOMPADDING', (0, 0), (-1, -1), 0)]))
            story.append(Spacer(1, 4))
            story.append(tb)
            story.append(Spacer(1, r.choice([8, 12, 16])))
        elif t == 'table':
            story.append(Spacer(1, 4))
            story.append(rl_table(el, r, avail, size, font, bold, ital, cellst, esc, Table, TableStyle, Paragraph, ParagraphStyle, colors))
            story.append(Spacer(1, 8))
    doc = SimpleDocTemplate(path, pagesize=ps, leftMargin=m, rightMargin=m, topMargin=m, bottomMargin=m,
                            title=page['kind'], author='')
    doc.build(story)


def rl_table(t, r, avail, size, font, bold, ital, cellst, esc, Table, TableStyle, Paragraph, ParagraphStyle, colors):
    n = len(t['cols'])
    from reportlab.pdfbase.pdfmetrics import stringWidth
    widths = colwidths(t, avail, size, measure=lambda x: stringWidth(x, bold, size))
    wrapst = ParagraphStyle('w', parent=cellst)
    data = []
    hdr = 1 if t['head'] else 0
    if t['head']:
        data.append(list(t['head']))
    for rw in t['rows']:
        cells = []
        spans = rw['span'] or [1] * len(rw['cells'])
        for k, (c, sp) in enumerate(zip(rw['cells'], spans)):
            col = sum(spans[:k])
            if t['cols'][col]['wrap'] and sp == 1 and rw['kind'] == 'body':
                cells.append(Paragraph(esc(c), wrapst))
            else:
                cells.append(c)
            cells.extend([''] * (sp - 1))
        data.append(cells)
    line = r.choice([0.4, 0.5, 0.8])
    st = [('FONTNAME', (0, 0), (-1, -1), font), ('FONTSIZE', (0, 0), (-1, -1), size),
          ('LEADING', (0, 0), (-1, -1), size * 1.2), ('VALIGN', (0, 0), (-1, -1), 'TOP'),
          ('TOPPADDING', (0, 0), (-1, -1), t['pad']), ('BOTTOMPADDING', (0, 0), (-1, -1), t['pad'])]
    for k, c in enumerate(t['cols']):
        st.append(('ALIGN', (k, 0), (k, -1), {'l': 'LEFT', 'r': 'RIGHT', 'c': 'CENTER'}[c['a']]))
    if hdr:
        st.append(('FONTNAME', (0, 0), (-1, 0), bold if t['hdbold'] else ital))
        if t['hdshade']:
            st.append(('BACKGROUND', (0, 0), (-1, 0), colors.HexColor('#dde3ea')))
        if t['hdgap']:
            st.append(('BOTTOMPADDING', (0, 0), (-1, 0), t['pad'] + 8))
    rules = t['rules']
    if rules == 'grid':
        st.append(('GRID', (0, 0), (-1, -1), line, colors.black))
    elif rules == 'box':
        st.append(('BOX', (0, 0), (-1, -1), line, colors.black))
        st.append(('LINEBELOW', (0, 0), (-1, -1), line * 0.6, colors.grey))
    elif rules == 'horiz':
        st.append(('LINEBELOW', (0, 0), (-1, -1), line, colors.grey))
    elif rules == 'booktabs':
        st.append(('LINEABOVE', (0, 0), (-1, 0), 1.2, colors.black))
        st.append(('LINEBELOW', (0, -1), (-1, -1), 1.2, colors.black))
        if hdr:
            st.append(('LINEBELOW', (0, 0), (-1, 0), line, colors.black))
    elif rules == 'headonly' and hdr:
        st.append(('LINEBELOW', (0, 0), (-1, 0), line, colors.black))
    for i, rw in enumerate(t['rows']):
        y = i + hdr
        if rw['span']:
            x = 0
            for sp in rw['span']:
                if sp > 1:
                    st.append(('SPAN', (x, y), (x + sp - 1, y)))
                    if rw['kind'] == 'total':
                        st.append(('ALIGN', (x, y), (x + sp - 1, y), 'RIGHT'))
                    else:
                        st.append(('ALIGN', (x, y), (x + sp - 1, y), 'LEFT'))
                x += sp
        if rw['kind'] == 'group' or (rw['kind'] == 'total' and r.random() < 0.4):
            st.append(('FONTNAME', (0, y), (-1, y), bold))
        if rw['gap']:
            st.append(('TOPPADDING', (0, y), (-1, y), t['pad'] + 8))
        if rw['rule']:
            st.append(('LINEABOVE', (0, y), (-1, y), line, colors.black))
        if t['zebra'] and i % 2 and rw['kind'] == 'body':
            st.append(('BACKGROUND', (0, y), (-1, y), colors.HexColor('#f0f0f0')))
    tb = Table(data, colWidths=widths, hAlign={'left': 'LEFT', 'center': 'CENTER'}[t['pos']], repeatRows=hdr)
    tb.setStyle(TableStyle(st))
    return tb


# ---------------------------------------------------------------- groff

def g_esc(s):
    s = s.replace('\\', '\\e').replace('\u20ac', '\\[Eu]').replace('\u00a3', '\\[Po]')
    return s


def g_line(s):
    s = g_esc(s)
    return ('\\&' + s) if s[:1] in ('.', "'") else s


def make_groff(page, r, path):
    lay = page['lay']
    if lay['font'] == 'C' and '\u20ac' in json.dumps(truth(page), ensure_ascii=False):
        lay['font'] = 'T'     # groff's Courier has no euro sign
    pw, ph = (8.27, 11.69) if lay['paper'] == 'a4' else (8.5, 11)
    mi = lay['margin'] / 2.54
    ll = pw - 2 * mi
    size = lay['size']
    src = ['.nr PS %d' % size, '.nr VS %d' % (size + r.choice([2, 3])), '.nr PO %.2fi' % mi, '.nr LL %.2fi' % ll,
           '.nr HM %.2fi' % (mi * 0.7), '.nr FM %.2fi' % (mi * 0.7), '.nr HY 0', '.nr PI 0' if r.random() < 0.6 else '.nr PI 2n',
           '.nr PD %.1fv' % r.choice([0.3, 0.5, 1]), '.pl %.2fi' % ph, '.fam %s' % lay['font'],
           '.ds CH', '.LP', '.nh', '.lg 0']
    if not lay['justify']:
        src.append('.na')
    src.append('.ad %s' % ('b' if lay['justify'] else 'l'))
    for el in page['els']:
        t = el['t']
        if t == 'title':
            if el['level'] == 1:
                src += ['.LP', '.ps +%d' % r.choice([3, 4, 6]), '.ft B', g_line(el['text']), '.ft', '.ps', '.sp 0.5']
            else:
                src += ['.SH', g_line(el['text'])] if r.random() < 0.6 else ['.LP', '\\fB%s\\fP' % g_esc(el['text'])]
        elif t == 'para':
            src.append(r.choice(['.LP', '.PP']))
            if el['size'] == 's':
                src.append('.ps -1')
            if el['align'] == 'right':
                src += ['.rj 1', g_line(el['text'])]
            elif el['align'] == 'center':
                src += ['.ce 1', g_line(el['text'])]
            else:
                src.append(g_line(el['text']))
            if el['size'] == 's':
                src.append('.ps')
        elif t == 'list':
            for k, x in enumerate(el['items']):
                src += ['.IP %s %dn' % ('%d.' % (k + 1) if el['numbered'] else '\\(bu', 4 if el['numbered'] else 3), g_line(x)]
            src.append('.LP')
        elif t == 'blocks':
            src += groff_blocks(el, r, ll, size)
        elif t == 'table':
            src += groff_table(el, r, ll, size)
    ms = '\n'.join(src) + '\n'
    paper = 'a4' if lay['paper'] == 'a4' else 'letter'
    p = subprocess.run(['groff', '-t', '-ms', '-Tpdf', '-P-p%.2fi,%.2fi' % (ph, pw), '-dpaper=%s' % paper], input=ms.encode(),
                       capture_output=True)
    if p.returncode or not p.stdout.startswith(b'%PDF'):
        raise RuntimeError('groff: ' + p.stderr.decode()[:500])
    open(path, 'wb').write(p.stdout)
    open(path[:-4] + '.ms', 'w').write(ms) if os.environ.get('KINDS_KEEP') else None


def groff_blocks(el, r, ll, size):
    bl = el['blocks']
    n = len(bl)
    out = ['.LP', '.sp 0.5']
    how = r.choice(['tblocks', 'rows']) if n > 1 else r.choice(['nf', 'rows'])
    if n == 1 and how == 'nf':
        b = bl[0]
        out += ['.LP', '.nf']
        if b['label']:
            out.append('\\fB%s\\fP' % g_esc(b['label']))
        out += [g_line(x) for x in b['lines']]
        if b['pairs']:
            if r.random() < 0.5:
                out += ['.ta %.2fi' % (max(len(k) for k, _ in b['pairs']) * size * 0.55 / 72 + 0.2)]
                out += [g_line('%s\t%s' % (k, v)) for k, v in b['pairs']]
            else:
                out += [g_line('%s %s' % (k, v)) for k, v in b['pairs']]
        out += ['.fi', '.sp 0.5']
        return out
    # a table without rules: either each block as a text block, or line beside line
    cw = ll / n
    if how == 'tblocks':
        fmt = ' '.join('lw(%.2fi)' % (cw - 0.15) for _ in range(n)) + '.'
        out += ['.TS', 'tab(|);', fmt]
        cells = []
        for b in bl:
            lines = (['\\fB%s\\fP' % g_esc(b['label'])] if b['label'] else []) + [g_line(x) for x in b['lines']] + \
                    [g_line('%s %s' % (k, v)) for k, v in (b['pairs'] or [])]
            cells.append('T{\n.nf\n' + '\n'.join(lines) + '\n.fi\nT}')
        out.append('|'.join(cells))
        out += ['.TE', '.sp 0.5']
        return out
    cols = []   # per block: list of rows, each a list of cells (1 or 2)
    for b in bl:
        rows = []
        if b['label']:
            rows.append(['\\fB%s\\fP' % g_esc(b['label'])] + ([''] if b['pairs'] else []))
        rows += [[g_esc(x)] for x in b['lines']]
        if b['pairs']:
            rows += [[g_esc(k), g_esc(v)] for k, v in b['pairs']]
        cols.append(rows)
    nrow = max(len(c) for c in cols)
    widths = [2 if b['pairs'] else 1 for b in bl]
    fmt_cells = []
    haspairs = any(b['pairs'] for b in bl)
    gap = r.choice([3, 5, 8])
    for k, b in enumerate(bl):
        if b['pairs']:
            fmt_cells += ['l', 'l']
        else:
            fmt_cells.append('lw(%.2fi)' % (cw * 0.8) if r.random() < 0.5 and not haspairs else 'l')
        if k < n - 1:
            fmt_cells[-1] += str(gap)
    out += ['.TS', 'tab(|)%s;' % (' expand' if r.random() < 0.5 and not haspairs else ''), ' '.join(fmt_cells) + '.']
    for i in range(nrow):
        cells = []
        for k, c in enumerate(cols):
            if i < len(c):
                cells += c[i] + [''] * (widths[k] - len(c[i]))
            else:
                cells += [''] * widths[k]
        out.append('|'.join(x if not x.startswith('.') else '\\&' + x for x in cells))
    out += ['.TE', '.sp 0.5']
    return out


def groff_table(t, r, ll, size):
    n = len(t['cols'])
    rules = t['rules']
    t['tjust'] = r.random() < 0.3
    opts = ['tab(|)']
    if t['full']:
        opts.append('expand')
    elif t['pos'] == 'center':
        opts.append('center')
    if rules == 'grid':
        opts.append('allbox')
    elif rules == 'box':
        opts.append('box')
    elif rules == 'booktabs':
        opts.append(r.choice(['doublebox', 'box']) if r.random() < 0.3 else '')
    widths = colwidths(t, ll * 72 * (0.92 if not t['full'] else 0.85), size)
    def colfmt(k, bold=False, align=None, span=False):
        c = t['cols'][k]
        a = align or c['a']
        f = a
        if bold:
            f += 'B'
        if c['wrap'] and not span:
            f += 'w(%.2fi)' % (widths[k] / 72)
        return f
    fmts, data = [], []
    out = ['.LP', '.sp 0.3', '.TS', ' '.join(o for o in opts if o) + ';']
    if rules == 'booktabs':
        data.append('=')
    if t['head']:
        fmts.append(' '.join(colfmt(k, bold=t['hdbold'], align=t['cols'][k]['a']) for k in range(n)))
        hd = [g_esc(h) for h in t['head']]
        if not t['hdbold']:
            hd = ['\\fI%s\\fP' % h for h in hd]
        data.append('|'.join(hd))
        if rules in ('booktabs', 'headonly', 'horiz', 'box') or (rules == 'none' and r.random() < 0.4):
            data.append('_')
        if t['hdgap']:
            fmts.append(' '.join('l' for _ in range(n)))
            data.append('|'.join([''] * n))
    for i, rw in enumerate(t['rows']):
        if rw['gap']:
            fmts.append(' '.join('l' for _ in range(n)))
            data.append('|'.join([''] * n))
        if rw['rule'] and rules not in ('grid',):
            data.append('_')
        spans = rw['span'] or [1] * len(rw['cells'])
        f, cells = [], []
        k = 0
        tb = rw['kind'] == 'total' and r.random() < 0.3
        for c, sp in zip(rw['cells'], spans):
            if sp > 1:
                f.append(colfmt(k, bold=rw['kind'] == 'group', align='r' if rw['kind'] == 'total' else 'l', span=True))
                f += ['s'] * (sp - 1)
            else:
                f.append(colfmt(k, bold=tb))
            cx = g_esc(c)
            if t['cols'][k]['wrap'] and sp == 1 and len(c) > 20:
                cx = 'T{\n' + ('' if t.get('tjust') else '.na\n') + g_line(c) + '\nT}'
            elif cx.startswith('.'):
                cx = '\\&' + cx
            cells.append(cx)
            k += sp
        fmts.append(' '.join(f))
        data.append('|'.join(cells))
        if rules == 'horiz' and i < len(t['rows']) - 1:
            data.append('_')
    if rules == 'booktabs':
        data.append('=')
    out += fmts[:-1] + [fmts[-1] + '.'] + data + ['.TE', '.sp 0.5']
    return out


# ---------------------------------------------------------------- LaTeX

def x_esc(s):
    rep = {'\\': r'\textbackslash{}', '&': r'\&', '%': r'\%', '$': r'\$', '#': r'\#', '_': r'\_', '{': r'\{', '}': r'\}',
           '~': r'\textasciitilde{}', '^': r'\textasciicircum{}', '\u00a3': r'\textsterling{}', '<': r'\textless{}', '>': r'\textgreater{}'}
    return ''.join(rep.get(c, c) for c in s)


def make_latex(page, r, path):
    lay = page['lay']
    fonts = {'lmodern': r'\usepackage{lmodern}', 'mathptmx': r'\usepackage{mathptmx}',
             'helvet': r'\usepackage[scaled=0.92]{helvet}\renewcommand{\familydefault}{\sfdefault}',
             'charter': r'\usepackage{charter}', 'mathpazo': r'\usepackage{mathpazo}', 'utopia': r'\usepackage{utopia}'}
    pre = [r'\documentclass[%dpt,%spaper]{article}' % (lay['size'], lay['paper']),
           r'\usepackage[T1]{fontenc}', r'\usepackage[utf8]{inputenc}', fonts[lay['font']], r'\usepackage{textcomp}',
           r'\usepackage[margin=%.1fcm]{geometry}' % lay['margin'], r'\usepackage{array,booktabs,tabularx}',
           r'\usepackage[table]{xcolor}', r'\usepackage{microtype}', r'\DisableLigatures{encoding = *, family = * }',
           r'\input{glyphtounicode}\pdfgentounicode=1', r'\pagestyle{empty}', r'\hyphenpenalty=10000\exhyphenpenalty=10000',
           r'\setlength{\parindent}{0pt}' if lay['parskip'] else r'\setlength{\parindent}{1em}',
           r'\setlength{\parskip}{%dpt}' % r.choice([4, 6, 8]) if lay['parskip'] else '', r'\sloppy',
           r'\begin{document}']
    if not lay['justify']:
        pre.append(r'\raggedright')
    body = []
    for el in page['els']:
        t = el['t']
        if t == 'title':
            if el['level'] == 1:
                body.append(r'{%s\bfseries %s\par}\medskip' % (r.choice([r'\Large', r'\LARGE', r'\large']), x_esc(el['text'])))
            else:
                body.append(r.choice([r'\subsection*{%s}', r'\medskip{\bfseries %s\par}', r'\paragraph*{%s}\mbox{}\par']) % x_esc(el['text']))
        elif t == 'para':
            s = x_esc(el['text'])
            if el['size'] == 's':
                s = r'{\small %s\par}' % s
            if el['align'] == 'right':
                s = r'{\raggedleft %s\par}' % s
            elif el['align'] == 'center':
                s = r'{\centering %s\par}' % s
            body.append(s + '\n')
        elif t == 'list':
            env = 'enumerate' if el['numbered'] else 'itemize'
            body.append(r'\begin{%s}' % env + ''.join('\n\\item %s' % x_esc(x) for x in el['items']) + '\n\\end{%s}' % env)
        elif t == 'blocks':
            body.append(latex_blocks(el, r))
        elif t == 'table':
            body.append(latex_table(el, r, ((595 if lay['paper'] == 'a4' else 612) - 2 * lay['margin'] * 28.35), lay['size']))
    doc = '\n'.join(pre + body + [r'\end{document}']) + '\n'
    d = tempfile.mkdtemp()
    try:
        open(os.path.join(d, 'p.tex'), 'w').write(doc)
        p = subprocess.run(['pdflatex', '-interaction=batchmode', '-halt-on-error', '-no-shell-escape', 'p.tex'], cwd=d, capture_output=True)
        if p.returncode or not os.path.exists(os.path.join(d, 'p.pdf')):
            log = open(os.path.join(d, 'p.log'), errors='replace').read()
            raise RuntimeError('pdflatex failed: ' + log[-1500:])
        shutil.copy(os.path.join(d, 'p.pdf'), path)
        if os.environ.get('KINDS_KEEP'):
            shutil.copy(os.path.join(d, 'p.tex'), path[:-4] + '.tex')
    finally:
        shutil.rmtree(d)


def latex_blocks(el, r):
    bl = el['blocks']
    n = len(bl)
    def inner(b):
        s = r'\textbf{%s}\\' % x_esc(b['label']) + '\n' if b['label'] else ''
        if b['pairs'] and r.random() < 0.6:
            s += r'\begin{tabular}[t]{@{}l%s@{}}' % r.choice(['l', 'l', 'r']) + '\n' + \
                 '\n'.join(r'%s & %s \\' % (x_esc(k), x_esc(v)) for k, v in b['pairs']) + '\n' + r'\end{tabular}'
        else:
            lines = [x_esc(x) for x in b['lines']] + ['%s %s' % (x_esc(k), x_esc(v)) for k, v in (b['pairs'] or [])]
            s += '\\\\\n'.join(lines)
        return s
    if n == 1:
        ind = r.choice(['', '', r'\hspace*{0.5\textwidth}'])
        return r'\medskip' + '\n' + ind + r'\begin{minipage}[t]{0.48\textwidth}' + '\n' + inner(bl[0]) + '\n' + r'\end{minipage}\par\medskip' + '\n'
    how = r.choice(['minipage', 'tabular'])
    if how == 'minipage':
        wdt = 0.3 if n == 3 else r.choice([0.42, 0.46])
        sep = r.choice([r'\hfill', r'\hspace{2em}'])
        parts = [r'\begin{minipage}[t]{%.2f\textwidth}' % wdt + '\n' + inner(b) + '\n' + r'\end{minipage}' for b in bl]
        return r'\medskip' + '\n' + r'\noindent' + ('%\n' + sep + '\n').join(parts) + r'\par\bigskip' + '\n'
    # a borderless tabular, each block a cell of lines
    wdt = 0.3 if n == 3 else 0.45
    cells = []
    for b in bl:
        lines = ([r'\textbf{%s}' % x_esc(b['label'])] if b['label'] else []) + [x_esc(x) for x in b['lines']] + \
                ['%s %s' % (x_esc(k), x_esc(v)) for k, v in (b['pairs'] or [])]
        cells.append(r'\newline '.join(lines))
    return r'\medskip' + '\n' + r'\noindent\begin{tabular}{@{}%s@{}}' % ''.join(r'>{\raggedright\arraybackslash}p{%.2f\textwidth}' % wdt for _ in range(n)) + \
        '\n' + ' & '.join(cells) + r' \\' + '\n' + r'\end{tabular}\par\bigskip' + '\n'


def latex_table(t, r, avail, size):
    n = len(t['cols'])
    colwidths(t, avail, size)
    rules = t['rules']
    wraps = [k for k, c in enumerate(t['cols']) if c['wrap']]
    vbar = '|' if rules in ('grid',) else ''
    spec = []
    for k, c in enumerate(t['cols']):
        if c['wrap']:
            spec.append(r'>{\raggedright\arraybackslash}X')
        else:
            spec.append(c['a'])
    env = 'tabularx' if wraps else r.choice(['tabular', 'tabular*']) if t['full'] else 'tabular'
    if rules in ('grid', 'box'):
        colspec = vbar + vbar.join(spec) + vbar if rules == 'grid' else '|' + ''.join(spec) + '|'
    else:
        colspec = ''.join(spec)
        if r.random() < 0.5:
            colspec = '@{}' + colspec + '@{}'
    if env == 'tabularx':
        head = r'\begin{tabularx}{%s\textwidth}{%s}' % (r.choice(['', '', '0.95']), colspec)
        end = r'\end{tabularx}'
    elif env == 'tabular*':
        head = r'\begin{tabular*}{\textwidth}{@{\extracolsep{\fill}}%s}' % colspec.replace('@{}', '')
        end = r'\end{tabular*}'
    else:
        head = r'\begin{tabular}{%s}' % colspec
        end = r'\end{tabular}'
    top = {'booktabs': r'\toprule', 'grid': r'\hline', 'box': r'\hline', 'horiz': r'\hline'}.get(rules, '')
    mid = {'booktabs': r'\midrule', 'grid': r'\hline', 'box': r'\hline', 'horiz': r'\hline', 'headonly': r'\hline'}.get(rules, '')
    bot = {'booktabs': r'\bottomrule', 'grid': r'\hline', 'box': r'\hline', 'horiz': r'\hline'}.get(rules, '')
    lines = []
    pad = r'\renewcommand{\arraystretch}{%.1f}' % (1 + t['pad'] / 10)
    if top:
        lines.append(top)
    if t['head']:
        hc = [x_esc(h) for h in t['head']]
        hc = [(r'\textbf{%s}' if t['hdbold'] else r'\textit{%s}') % h for h in hc]
        pre = r'\rowcolor[gray]{0.88}' if t['hdshade'] else ''
        lines.append(pre + ' & '.join(hc) + (r' \\[6pt]' if t['hdgap'] else r' \\'))
        if mid:
            lines.append(mid)
    for i, rw in enumerate(t['rows']):
        if rw['rule'] and rules != 'grid':
            lines.append(r'\midrule' if rules == 'booktabs' else (r'\cline{%d-%d}' % (n - 1, n) if r.random() < 0.5 else r'\hline'))
        if rw['gap']:
            lines.append(r'\addlinespace[6pt]' if rules == 'booktabs' else r'\noalign{\vskip 6pt}')
        spans = rw['span'] or [1] * len(rw['cells'])
        cells = []
        k = 0
        for c, sp in zip(rw['cells'], spans):
            s = x_esc(c)
            if rw['kind'] == 'group':
                s = r'\textbf{%s}' % s
            if sp > 1:
                a = 'r' if rw['kind'] == 'total' else 'l'
                if rules in ('grid', 'box'):
                    a = ('|' if k == 0 else '') + a + ('|' if rules == 'grid' or k + sp == n else '')
                s = r'\multicolumn{%d}{%s}{%s}' % (sp, a, s)
            cells.append(s)
            k += sp
        z = r'\rowcolor[gray]{0.94}' if t['zebra'] and i % 2 and rw['kind'] == 'body' else ''
        lines.append(z + ' & '.join(cells) + r' \\')
        if rules == 'horiz' and i < len(t['rows']) - 1:
            lines.append(r'\hline')
        if rules == 'grid' and i < len(t['rows']) - 1:
            lines.append(r'\hline')
    if bot:
        lines.append(bot)
    pos = r'\centering' if t['pos'] == 'center' else r'\noindent'
    return r'\medskip' + '\n' + '{' + pos + pad + '\n' + head + '\n' + '\n'.join(lines) + '\n' + end + r'\par}' + '\n' + r'\medskip' + '\n'


# ---------------------------------------------------------------- main

def printed_ok(pdf, units, paras, blocks):
    """Everything in the truth must be on the page: no row pushed off the foot of a page, no
    more than two pages."""
    info = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r'Pages:\s+(\d+)', info).group(1))
    if pages > 2:
        return 'pages=%d' % pages
    text = subprocess.run(['pdftotext', pdf, '-'], capture_output=True, text=True).stdout
    have = collections.Counter(re.findall(r'\w+', text))
    want = collections.Counter(re.findall(r'\w+', ' '.join([' '.join(u) for u in units] + paras + [' '.join(b) for b in blocks])))
    miss = want - have
    # every sign counts too, not only words: a font may lack the euro sign
    t = ' '.join([' '.join(u) for u in units] + paras + [' '.join(b) for b in blocks])
    lay = subprocess.run(['pdftotext', '-layout', pdf, '-'], capture_output=True, text=True).stdout
    for ch, k in (collections.Counter(t.replace(' ', '')) - (collections.Counter(text) | collections.Counter(lay))).items():
        miss[ch] = k
    # a heading repeated over a second page is fine; words missing are not
    return ('missing ' + ' '.join(list(miss)[:8])) if miss else None


def make(kinds, kind, seed, i, outdir):
    maker = MAKERS[(i + seed) % 4]
    name = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
    for attempt in range(40):
        r = random.Random('%s/%d/%d/%d' % (kind, seed, i, attempt))
        w = Words(r)
        els = kinds[kind](w, r, maker)
        page = {'kind': kind, 'els': els, 'lay': layout(r, maker)}
        units, paras, blocks = truth(page)
        if not truth_ok(units, paras, blocks):
            continue
        {'weasyprint': make_weasy, 'reportlab': make_reportlab, 'groff': make_groff, 'latex': make_latex}[maker](page, r, name + '.pdf')
        bad = printed_ok(name + '.pdf', units, paras, blocks)
        if not bad:
            break
        print('%s: drawn again (%s)' % (os.path.basename(name), bad), file=sys.stderr)
    else:
        raise RuntimeError('no clean page for %s %d %d' % (kind, seed, i))
    json.dump({'maker': maker, 'units': units, 'paras': paras, 'blocks': blocks}, open(name + '.json', 'w'), indent=1, ensure_ascii=False)


def main(kinds):
    """The command line of every script: KIND SEED COUNT OUTDIR."""
    if len(sys.argv) != 5 or sys.argv[1] not in kinds:
        sys.exit('usage: %s KIND SEED COUNT OUTDIR   (KIND one of %s)' % (os.path.basename(sys.argv[0]), ' '.join(sorted(kinds))))
    kind, seed, count, outdir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        make(kinds, kind, seed, i, outdir)
