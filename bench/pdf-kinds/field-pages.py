#!/usr/bin/python3
"""Business pages a sales or customer team files, drawn at random from a seed.

    /usr/bin/python3 field-pages.py KIND SEED COUNT OUTDIR

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json (the text that must read whole).
Each page is set by one of four makers (WeasyPrint, ReportLab, groff, LaTeX) in that
maker's usual way; the page content and the truth come from one model so they cannot drift.
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from html import escape as hesc

MAKERS = ['weasyprint', 'reportlab', 'groff', 'latex']
SPAN = None  # a cell covered by the cell on its left


# ---------------------------------------------------------------- model

class Col:
    def __init__(self, name, align='l', wrap=False, weight=1.0, bold=False):
        self.name, self.align, self.wrap, self.weight, self.bold = name, align, wrap, weight, bold


class Table:
    """Rows are (type, cells); type is row, group (one cell over all columns), total or sub."""

    def __init__(self, cols, header=True, kv=False):
        self.cols, self.header, self.kv = cols, header, kv
        self.rows = []
        self.style = {}

    @property
    def n(self):
        return len(self.cols)

    def row(self, cells):
        assert len(cells) == self.n, (cells, [c.name for c in self.cols])
        self.rows.append(('row', list(cells)))

    def group(self, text):
        self.rows.append(('group', [text] + [SPAN] * (self.n - 1)))

    def sum(self, cells):
        """A subtotal or total row with a figure in every column, set bold over a rule."""
        assert len(cells) == self.n
        self.rows.append(('sum', list(cells)))

    def total(self, label, value, kind='total'):
        self.rows.append((kind, [label] + [SPAN] * (self.n - 2) + [value]))


class Doc:
    def __init__(self, R, S):
        self.R, self.S, self.els = R, S, []

    def title(self, t, sub=None):
        self.els.append(('title', t, sub))

    def h(self, t):
        self.els.append(('h', t))

    def p(self, t, small=False, italic=False, truth=True):
        self.els.append(('p', t, {'small': small, 'italic': italic, 'truth': truth}))

    def list(self, items, ordered=False):
        self.els.append(('list', items, ordered))

    def blocks(self, bl, titled=True, align_last_right=False, boxed=None, truth=True):
        """bl: list of blocks, each a list of lines; the first line is the block's title when titled."""
        if boxed is None:
            boxed = self.S['boxed']
        self.els.append(('blocks', bl, {'titled': titled, 'right': align_last_right, 'boxed': boxed, 'truth': truth}))

    def table(self, T):
        self.els.append(('table', T))

    def kv(self, pairs, across=1, width=None):
        """label/value pairs, across=2 sets two pairs a row (four cells)."""
        cols = []
        for _ in range(across):
            cols += [Col('', 'l', bold=True), Col('', 'l')]
        T = Table(cols, header=False, kv=True)
        for i in range(0, len(pairs), across):
            chunk = pairs[i:i + across]
            cells = []
            for a, b in chunk:
                cells += [a, b]
            cells += [''] * (2 * across - len(cells))
            T.row(cells)
        T.style['width'] = width
        self.els.append(('table', T))


def truth(doc):
    units, paras, blocks = [], [], []
    for el in doc.els:
        if el[0] == 'title':
            paras.append(el[1])
            if el[2]:
                paras.append(el[2])
        elif el[0] == 'h':
            paras.append(el[1])
        elif el[0] == 'p':
            if el[2]['truth']:
                paras.append(el[1])
        elif el[0] == 'list':
            paras.extend(el[1])
        elif el[0] == 'blocks' and el[2]['truth']:
            for b in el[1]:
                blocks.append(list(b))
        elif el[0] == 'table':
            T = el[1]
            if T.header:
                units.append([c.name for c in T.cols])
            for kind, cells in T.rows:
                u = [c for c in cells if c]
                if u:
                    units.append(u)
    return units, paras, blocks


def check_doc(doc):
    try:
        _check_doc(doc)
        return True
    except AssertionError as e:
        if os.environ.get('KINDS_DEBUG'):
            print('retry:', e, file=sys.stderr)
        return False


def _check_doc(doc):
    """Guard the truth against what the scorer cannot tell apart: a block line that also
    sits in another block, and breakable hyphens or slashes in text that may wrap."""
    bl = [b for el in doc.els if el[0] == 'blocks' and el[2]['truth'] for b in el[1]]
    for i, a in enumerate(bl):
        for j, b in enumerate(bl):
            if i != j:
                for x in a:
                    if len(x) > 6:
                        for y in b:
                            assert x not in y, ('block line shared', x, y)
    wraptexts = []
    for el in doc.els:
        if el[0] == 'p':
            wraptexts.append(el[1])
        elif el[0] == 'list':
            wraptexts += el[1]
        elif el[0] == 'table':
            T = el[1]
            for kind, cells in T.rows:
                for c, col in zip(cells, T.cols):
                    if c and (col.wrap or kind == 'group'):
                        wraptexts.append(c)
    for t in wraptexts:
        assert not re.search(r'\S[-/]\S', t), ('breakable hyphen or slash in wrapping text', t)
    def walk(x):
        if isinstance(x, str):
            assert not set(x) & set('\'"^\\\t'), x
        elif isinstance(x, (list, tuple)):
            for y in x:
                walk(y)
        elif isinstance(x, dict):
            for y in x.values():
                walk(y)
        elif isinstance(x, (Col, Table)):
            walk(x.__dict__)
    walk(doc.els)


# ---------------------------------------------------------------- words

FIRST = ['Amelia', 'Oliver', 'Priya', 'Tomasz', 'Hannah', 'Daniel', 'Sofia', 'Marcus', 'Ingrid', 'Kwame',
         'Laura', 'Rhys', 'Mei', 'Javier', 'Fiona', 'Samuel', 'Aisha', 'Niall', 'Greta', 'Owen',
         'Chloe', 'Rahul', 'Elena', 'Patrick', 'Yusuf', 'Harriet', 'Lukas', 'Nadia', 'Connor', 'Beatriz',
         'Gareth', 'Leah', 'Stefan', 'Imogen', 'Victor', 'Zara', 'Callum', 'Anouk', 'Felix', 'Maeve',
         'Arjun', 'Rosa', 'Duncan', 'Esther', 'Hugo', 'Keira', 'Matteo', 'Siobhan', 'Theo', 'Wren']
LAST = ['Patel', 'Okafor', 'Lindqvist', 'Brennan', 'Whitfield', 'Nowak', 'Castillo', 'Harrington', 'Müller',
        'Chen', 'Adeyemi', 'Fraser', 'Gallagher', 'Kowalski', 'Moreau', 'Thornbury', 'Haddad', 'Sorensen',
        'Ashworth', 'Delgado', 'Oduya', 'Pemberton', 'Rossi', 'Sinclair', 'Varga', 'Whelan', 'Yilmaz',
        'Baxter', 'Conroy', 'Dimitrov', 'Ellison', 'Fairbairn', 'Gordon', 'Hughes', 'Iqbal', 'Jansen',
        'Kerr', 'Lowe', 'Maddox', 'Nakamura', 'Osei', 'Prescott', 'Quinn', 'Rahman', 'Stewart', 'Tran',
        'Underwood', 'Vance', 'Webb', 'Zielinski']
CO_A = ['Harbour', 'Northgate', 'Brightwater', 'Calder', 'Ashby', 'Meridian', 'Kestrel', 'Pennine',
        'Silverline', 'Oakridge', 'Fernhill', 'Bluestone', 'Redwood', 'Lakeside', 'Summit', 'Granite',
        'Westbrook', 'Thornton', 'Halcyon', 'Alder', 'Larkspur', 'Marlow', 'Quayside', 'Stonebridge',
        'Evergreen', 'Hollins', 'Rivermead', 'Sable', 'Tamworth', 'Cobalt', 'Driftwood', 'Highfield',
        'Juniper', 'Lowland', 'Mosswood', 'Norland', 'Orchard', 'Pinecrest', 'Saltmarsh', 'Vantage']
CO_B = ['Logistics', 'Components', 'Systems', 'Foods', 'Interiors', 'Healthcare', 'Engineering',
        'Retail Group', 'Hospitality', 'Analytics', 'Packaging', 'Office Supplies', 'Electrical', 'Labs',
        'Facilities', 'Distribution', 'Dental Group', 'Builders Merchants', 'Print and Media', 'Software',
        'Hotels', 'Veterinary Group', 'Wholesale', 'Data Services']

COUNTRY = {
    'UK': dict(name='United Kingdom', towns=[('Leeds', 'LS'), ('Manchester', 'M'), ('Bristol', 'BS'), ('Glasgow', 'G'),
                                               ('Reading', 'RG'), ('Norwich', 'NR'), ('Cardiff', 'CF'), ('Nottingham', 'NG'),
                                               ('York', 'YO'), ('Edinburgh', 'EH'), ('Sheffield', 'S'), ('Leicester', 'LE')],
               suffix=['Ltd', 'Ltd', 'plc', 'Limited'], cur='£'),
    'US': dict(name='USA', towns=[('Portland', 'OR', '972'), ('Austin', 'TX', '787'), ('Denver', 'CO', '802'),
                                  ('Columbus', 'OH', '432'), ('Raleigh', 'NC', '276'), ('Madison', 'WI', '537'),
                                  ('Sacramento', 'CA', '958'), ('Boston', 'MA', '021'), ('Minneapolis', 'MN', '554'),
                                  ('Tampa', 'FL', '336')],
               suffix=['Inc.', 'LLC', 'Corp.', 'Inc.'], cur='$'),
    'DE': dict(name='Germany', towns=[('Hamburg', '20'), ('Köln', '50'), ('München', '80'), ('Stuttgart', '70'),
                                      ('Leipzig', '04'), ('Hannover', '30'), ('Düsseldorf', '40')],
               suffix=['GmbH', 'GmbH', 'AG'], cur='€'),
    'NL': dict(name='Netherlands', towns=[('Amsterdam',), ('Utrecht',), ('Rotterdam',), ('Eindhoven',), ('Groningen',)],
               suffix=['B.V.'], cur='€'),
    'FR': dict(name='France', towns=[('Lyon', '69'), ('Lille', '59'), ('Nantes', '44'), ('Bordeaux', '33'), ('Toulouse', '31')],
               suffix=['SAS', 'SARL'], cur='€'),
    'IE': dict(name='Ireland', towns=[('Dublin',), ('Cork',), ('Galway',), ('Limerick',)],
               suffix=['Ltd', 'Limited'], cur='€'),
    'CA': dict(name='Canada', towns=[('Toronto', 'ON', 'M5V'), ('Calgary', 'AB', 'T2P'), ('Ottawa', 'ON', 'K1P'),
                                     ('Halifax', 'NS', 'B3J'), ('Vancouver', 'BC', 'V6B')],
               suffix=['Inc.', 'Ltd.'], cur='$'),
    'AU': dict(name='Australia', towns=[('Melbourne', 'VIC', '3'), ('Brisbane', 'QLD', '4'), ('Perth', 'WA', '6'),
                                        ('Adelaide', 'SA', '5'), ('Sydney', 'NSW', '2')],
               suffix=['Pty Ltd'], cur='$'),
}
STREET_EN = ['Market', 'Station', 'Mill', 'Church', 'Victoria', 'Albion', 'Kings', 'Queens', 'Park', 'Canal',
             'Wharf', 'Bridge', 'Granby', 'Castle', 'Harbour', 'Orchard', 'Foundry', 'Chapel', 'Elm', 'Riverside']
STREET_TYPE = ['Street', 'Road', 'Lane', 'Way', 'Avenue', 'Drive', 'Court', 'Place']
STREET_US = ['Main', 'Oak', 'Maple', 'Cedar', 'Pine', 'Lake', 'Hill', 'Washington', 'Franklin', 'Jefferson',
             'Mission', 'Grand', 'Commerce', 'Industrial']
DE_STR = ['Hafenstraße', 'Bahnhofstraße', 'Lindenallee', 'Industriestraße', 'Schillerstraße', 'Gartenweg', 'Kaiserstraße']
NL_STR = ['Keizersgracht', 'Stationsweg', 'Kanaalstraat', 'Havenkade', 'Industrieweg', 'Dorpsstraat']
FR_STR = ['rue de la République', 'avenue Jean Jaurès', 'rue Victor Hugo', 'boulevard Pasteur', 'rue du Commerce',
          'quai des Chartrons']
MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
          'November', 'December']
WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday']


def person(R):
    return R.choice(FIRST) + ' ' + R.choice(LAST)


def initials(name):
    return ''.join(w[0] for w in name.split())


def company(R, cc=None):
    cc = cc or R.choice(list(COUNTRY))
    return R.choice(CO_A) + ' ' + R.choice(CO_B) + ' ' + R.choice(COUNTRY[cc]['suffix'])


def street(R, cc):
    n = R.randint(2, 240)
    if cc == 'DE':
        return '%s %d' % (R.choice(DE_STR), n)
    if cc == 'NL':
        return '%s %d' % (R.choice(NL_STR), n)
    if cc == 'FR':
        return '%d %s' % (n, R.choice(FR_STR))
    if cc == 'US':
        return '%d %s %s' % (R.randint(100, 9800), R.choice(STREET_US), R.choice(['Street', 'Avenue', 'Boulevard', 'Drive']))
    return '%d %s %s' % (n, R.choice(STREET_EN), R.choice(STREET_TYPE))


def town_line(R, cc, town=None):
    t = town or R.choice(COUNTRY[cc]['towns'])
    L = R.choice('ABCDEFGHJKLMNPRSTUWXY')
    if cc == 'UK':
        return '%s %s%d %d%s%s' % (t[0], t[1], R.randint(1, 28), R.randint(1, 9), L, R.choice('ABDEFGHJLNPQRSTUWXYZ'))
    if cc == 'US':
        return '%s, %s %s%02d' % (t[0], t[1], t[2], R.randint(1, 99))
    if cc in ('DE', 'FR'):
        return '%s%03d %s' % (t[1], R.randint(0, 999), t[0])
    if cc == 'NL':
        return '%d %s%s %s' % (R.randint(1011, 9999), L, R.choice('ABDEGHJKLNPRSTVWXZ'), t[0])
    if cc == 'IE':
        return t[0] + (' %d' % R.randint(2, 24) if t[0] == 'Dublin' else '')
    if cc == 'CA':
        return '%s, %s %s %d%s%d' % (t[0], t[1], t[2], R.randint(1, 9), L, R.randint(1, 9))
    if cc == 'AU':
        return '%s %s %s%03d' % (t[0], t[1], t[2], R.randint(0, 999))


def address(R, cc=None, lines=None, country=None):
    """Street lines, town line and (sometimes) the country."""
    cc = cc or R.choice(list(COUNTRY))
    out = []
    if R.random() < 0.3:
        out.append(R.choice(['Unit %d' % R.randint(1, 30), 'Suite %d' % R.randint(100, 900), 'Floor %d' % R.randint(2, 9),
                             'Building %s' % R.choice('ABCDEF')]) + ', ' + R.choice(['Riverside Park', 'Enterprise Court', 'Waterfront House', 'Kingsway Business Park', 'The Old Mill', 'Harbour Point']))
    out.append(street(R, cc))
    out.append(town_line(R, cc))
    if country if country is not None else R.random() < 0.6:
        out.append(COUNTRY[cc]['name'])
    return out


def phone(R, cc, text=False):
    """text: a number as written in running text, with no hyphen a line could break at."""
    if text and cc in ('US', 'CA'):
        return '+1 %d 555 %04d' % (R.randint(201, 989), R.randint(0, 9999))
    d = lambda k: ''.join(str(R.randint(0, 9)) for _ in range(k))
    return {'UK': '+44 %s %s %s' % (R.choice(['113', '161', '117', '141', '118', '1603', '29']), d(3), d(4)),
            'US': '(%s) 555-%s' % (d(3), d(4)), 'CA': '(%s) 555-%s' % (R.choice(['416', '403', '613', '902', '604']), d(4)),
            'DE': '+49 %s %s' % (R.choice(['40', '221', '89', '711', '341']), d(7)),
            'NL': '+31 %s %s' % (R.choice(['20', '30', '10', '40', '50']), d(7)),
            'FR': '+33 %d %s %s %s %s' % (R.randint(1, 5), d(2), d(2), d(2), d(2)),
            'IE': '+353 %s %s' % (R.choice(['1', '21', '91', '61']), d(7)),
            'AU': '+61 %d %s %s' % (R.randint(2, 8), d(4), d(4))}[cc]


def email(name, co):
    words = co.split()
    tld = '.com'
    for suf, t in (('Pty Ltd', '.com.au'), ('GmbH', '.de'), ('AG', '.de'), ('B.V.', '.nl'), ('SAS', '.fr'), ('SARL', '.fr'),
                   ('Ltd', '.co.uk'), ('Limited', '.co.uk'), ('plc', '.co.uk')):
        if co.endswith(suf):
            tld = t
            break
    dom = re.sub(r'[^a-z]', '', words[0].lower()) + re.sub(r'[^a-z]', '', words[1].lower())[:4] + tld
    f, l = name.lower().split()[0], name.lower().split()[-1]
    trans = str.maketrans({'ü': 'u', 'ö': 'o', 'ä': 'a', 'é': 'e'})
    return ('%s.%s@%s' % (f, l, dom)).translate(trans)


def money_fmt(S, v):
    style = S['money']
    s = '{:,.2f}'.format(v)
    if style == '$':
        return '$' + s
    if style == '£':
        return '£' + s
    if style == '€':
        return '€' + s
    if style == 'EUR':
        return 'EUR ' + s
    if style == '€eu':
        return s.replace(',', 'X').replace('.', ',').replace('X', '.') + ' €'
    if style == 'plain':
        return s
    raise ValueError(style)


def date_fmt(S, d, long=False):
    y, m, dd = d
    f = 'long' if long else S['date']
    if f == 'long':
        return '%d %s %d' % (dd, MONTHS[m - 1], y)
    if f == 'uslong':
        return '%s %d, %d' % (MONTHS[m - 1], dd, y)
    if f == 'short':
        return '%d %s %d' % (dd, MONTHS[m - 1][:3], y)
    if f == 'iso':
        return '%d-%02d-%02d' % (y, m, dd)
    if f == 'dmy':
        return '%02d/%02d/%d' % (dd, m, y)
    if f == 'mdy':
        return '%02d/%02d/%d' % (m, dd, y)
    if f == 'dot':
        return '%02d.%02d.%d' % (dd, m, y)
    raise ValueError(f)


def pdate(S, d):
    """A date as written in running text."""
    y, m, dd = d
    return ('%s %d, %d' % (MONTHS[m - 1], dd, y)) if S['date'] in ('uslong', 'mdy') else ('%d %s %d' % (dd, MONTHS[m - 1], y))


def add_days(d, k):
    import datetime
    x = datetime.date(*d) + datetime.timedelta(days=k)
    return (x.year, x.month, x.day)


def weekday(d):
    import datetime
    return ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'][datetime.date(*d).weekday()]


def rand_date(R):
    return (R.choice([2023, 2024, 2025]), R.randint(1, 12), R.randint(1, 28))


def workday(R, d):
    while weekday(d) in ('Saturday', 'Sunday'):
        d = add_days(d, 1)
    return d


def pick(R, xs, k):
    return R.sample(xs, min(k, len(xs)))


# ---------------------------------------------------------------- style

def pick_style(R, maker, kind):
    S = {'maker': maker, 'kind': kind}
    S['page'] = R.choice(['A4', 'A4', 'Letter'])
    S['margin'] = R.choice([14, 16, 18, 20, 22, 25])
    S['rules'] = R.choice(['grid', 'booktabs', 'lines', 'zebra', 'plain', 'box'])
    if maker == 'groff' and S['rules'] == 'zebra':
        S['rules'] = R.choice(['grid', 'lines', 'box'])
    if maker == 'latex' and R.random() < 0.4:
        S['rules'] = 'booktabs'
    S['shade'] = R.random() < 0.4 and maker != 'groff'
    S['pad'] = R.choice(['tight', 'normal', 'normal', 'loose'])
    S['head_space'] = R.random() < 0.3
    S['group_space'] = R.random() < 0.5
    S['total_rule'] = R.choice(['single', 'double', 'none'])
    S['head_caps'] = R.random() < 0.25
    S['th_caps'] = R.random() < 0.15
    S['boxed'] = R.random() < 0.25
    S['block_caps'] = R.random() < 0.3
    S['width'] = R.choice(['full', 'full', 'natural', 'part'])
    S['center'] = R.random() < 0.3
    S['th_align'] = R.choice(['col', 'col', 'left', 'center'])
    S['title_center'] = R.random() < 0.25
    S['indent'] = R.random() < 0.3
    S['ragged'] = R.random() < 0.5
    S['date'] = R.choice(['long', 'uslong', 'short', 'iso', 'dmy', 'mdy', 'dot'])
    S['money'] = R.choice(['$', '£', '€', 'EUR', '€eu', '$'])
    S['small_tables'] = R.random() < 0.3
    S['pagenum'] = R.random() < 0.5
    S['h2style'] = R.choice(['border-bottom: 0.8pt solid #999; padding-bottom: 2pt;', '', 'font-variant: normal;'])
    if maker == 'weasyprint':
        S['font'] = R.choice(['DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Condensed', 'Latin Modern Roman',
                              'Latin Modern Sans'])
        S['size'] = R.choice([8.5, 9, 9.5, 10, 10.5, 11])
        S['blocklayout'] = R.choice(['flex', 'table', 'float', 'inline'])
        S['accent'] = R.choice(['#1f3b63', '#333333', '#6b1d1d', '#0d5c4a', '#3c2f80', '#000000'])
    elif maker == 'reportlab':
        S['font'] = R.choice(['Helvetica', 'Helvetica', 'Times-Roman', 'DejaVuSans', 'DejaVuSerif'])
        S['size'] = R.choice([8, 8.5, 9, 9.5, 10, 10.5])
        S['accent'] = R.choice(['#1f3b63', '#333333', '#6b1d1d', '#0d5c4a', '#000000'])
    elif maker == 'groff':
        S['font'] = R.choice(['T', 'H', 'H'])
        S['size'] = R.choice([9, 10, 10, 11])
        S['blocklayout'] = R.choice(['rows', 'textblocks'])
    else:
        S['font'] = R.choice(['lmodern', 'mathptmx', 'helvet', 'charter', 'mathpazo', 'lmss', 'utopia'])
        S['size'] = R.choice([10, 10, 11, 12])
        S['blocklayout'] = R.choice(['minipage', 'tabular'])
        if S['font'] not in ('lmodern', 'lmss', 'mathpazo') and S['money'] in ('€', '€eu'):
            # textcomp fakes the euro sign in these fonts; such documents write EUR
            S['money'] = 'EUR'
    return S


def caps(S, t, key='head_caps'):
    return t.upper() if S[key] else t


# ---------------------------------------------------------------- makers

def size_mm(S):
    return (210, 297) if S['page'] == 'A4' else (215.9, 279.4)


def text_width_mm(S):
    return size_mm(S)[0] - 2 * S['margin']


def make_html(doc, path):
    S = doc.S
    acc = S['accent']
    pad = {'tight': (1.5, 4.5), 'normal': (3, 5), 'loose': (5, 7)}[S['pad']]
    rules = S['rules']
    css = ['@page { size: %s; margin: %dmm; %s }' % (S['page'], S['margin'],
           '@bottom-center { content: "Page " counter(page) " of " counter(pages); font-size: 8pt; color: #666 }' if S['pagenum'] else ''),
           'body { font-family: "%s"; font-size: %spt; line-height: %s; color: #111 }' % (S['font'], S['size'], S.get('lh', 1.3)),
           'h1 { font-size: 1.7em; margin: 0.2em 0 0.4em; color: %s; %s }' % (acc, 'text-align: center' if S['title_center'] else ''),
           'p.sub { font-size: 1.1em; margin-top: -0.2em; color: #444 }',
           'h2 { font-size: 1.2em; margin: 1.1em 0 0.4em; color: %s; %s }' % (acc, S['h2style']),
           'p { margin: 0 0 0.6em; %s %s }' % ('text-indent: 1.5em;' if S['indent'] else '', 'text-align: justify;' if not S['ragged'] else ''),
           'p, li, tr { break-inside: avoid }',
           'p.small { font-size: 0.85em; color: #333 }', 'p.it { font-style: italic }',
           'ul, ol { margin: 0.2em 0 0.8em; padding-left: 1.6em } li { margin-bottom: 0.2em }',
           'table.t { border-collapse: collapse; margin: 0.4em 0 1em; %s %s }' % (
               'width: 100%;' if S['width'] == 'full' else ('width: 80%;' if S['width'] == 'part' else ''),
               'margin-left: auto; margin-right: auto;' if S['center'] else ''),
           'table.t td, table.t th { padding: %spt %spt; vertical-align: top; }' % pad,
           'table.t th { font-weight: bold; %s }' % ('text-align: left;' if S['th_align'] == 'left' else ('text-align: center;' if S['th_align'] == 'center' else '')),
           'td.nw, th.nw { white-space: nowrap }',
           'table.kv { border-collapse: collapse; margin: 0.3em 0 1em } table.kv td { padding: 1.5pt 10pt 1.5pt 0; vertical-align: top } table.kv td.b { font-weight: bold; white-space: nowrap }',
           'tr.group td { font-weight: bold; %s %s }' % ('padding-top: %spt;' % (pad[0] + 7) if S['group_space'] else '', 'background: #eef1f5;' if S['shade'] else ''),
           'tr.total td, tr.sub td, tr.sum td { font-weight: bold; }',
           'div.blk { line-height: 1.35 } div.blk b { display: inline-block; margin-bottom: 2pt }',
           'div.blocks { margin: 0.4em 0 1.2em; break-inside: avoid }']
    if S['small_tables']:
        css.append('table.t { font-size: 0.9em }')
    if S['shade']:
        css.append('table.t th { background: #dde3ea }')
    if S['head_space']:
        css.append('table.t thead th { padding-bottom: %spt } table.t tbody tr:first-child td { padding-top: %spt }' % (pad[0] + 4, pad[0] + 5))
    tr = {'single': '0.8pt solid #000', 'double': '2.4pt double #000', 'none': '0'}[S['total_rule']]
    css.append('tr.total td, tr.sum td { border-top: %s }' % tr)
    if rules == 'grid':
        css.append('table.t td, table.t th { border: 0.6pt solid #777 }')
    elif rules == 'booktabs':
        css.append('table.t { border-top: 1.2pt solid #000; border-bottom: 1.2pt solid #000 } table.t thead th { border-bottom: 0.6pt solid #000 }')
    elif rules == 'lines':
        css.append('table.t tr { border-bottom: 0.5pt solid #bbb } table.t thead tr { border-bottom: 1pt solid #444 }')
    elif rules == 'zebra':
        css.append('table.t tbody tr:nth-child(even) td { background: #f1f1f1 } table.t th { background: %s; color: #fff }' % acc)
    elif rules == 'plain':
        css.append('table.t thead th { border-bottom: 0.8pt solid #000 }')
    elif rules == 'box':
        css.append('table.t { border: 0.8pt solid #333 } table.t thead th { border-bottom: 0.8pt solid #333 }')
    if S['boxed']:
        css.append('div.blk { border: 0.6pt solid #999; padding: 5pt 7pt }')
    lay = S['blocklayout']
    if lay == 'flex':
        css.append('div.blocks { display: flex; justify-content: space-between; gap: 12pt }')
    elif lay == 'inline':
        css.append('div.blk { display: inline-block; vertical-align: top; margin-right: 4% }')
    elif lay == 'float':
        css.append('div.blocks::after { content: ""; display: block; clear: both } div.blk { float: left; margin-right: 4% }')
    css.append('table.lay { width: 100%; border-collapse: collapse; margin: 0.4em 0 1.2em } table.lay td { vertical-align: top; padding: 0 10pt 0 0 }')

    def cell_html(t):
        return hesc(t)

    out = []
    for el in doc.els:
        k = el[0]
        if k == 'title':
            out.append('<h1>%s</h1>' % hesc(el[1]))
            if el[2]:
                out.append('<p class="sub">%s</p>' % hesc(el[2]))
        elif k == 'h':
            out.append('<h2>%s</h2>' % hesc(el[1]))
        elif k == 'p':
            cl = ' '.join(c for c, f in (('small', el[2]['small']), ('it', el[2]['italic'])) if f)
            out.append('<p%s>%s</p>' % (' class="%s"' % cl if cl else '', hesc(el[1])))
        elif k == 'list':
            tag = 'ol' if el[2] else 'ul'
            out.append('<%s>%s</%s>' % (tag, ''.join('<li>%s</li>' % hesc(x) for x in el[1]), tag))
        elif k == 'blocks':
            bl, o = el[1], el[2]
            divs = []
            for i, b in enumerate(bl):
                lines = [hesc(x) for x in b]
                if o['titled']:
                    lines[0] = '<b>%s</b>' % lines[0]
                st = ' style="text-align:right"' if (o['right'] and i == len(bl) - 1) else ''
                divs.append('<div class="blk"%s>%s</div>' % (st, '<br>'.join(lines)))
            if lay == 'table':
                out.append('<table class="lay"><tr>%s</tr></table>' % ''.join('<td>%s</td>' % d for d in divs))
            else:
                if lay in ('float', 'inline'):
                    w = int((96 - 4 * len(bl)) / len(bl))
                    divs = [d.replace('<div class="blk"', '<div class="blk" style="width:%d%%"' % w, 1) if 'style=' not in d
                            else d.replace('style="', 'style="width:%d%%;' % w, 1) for d in divs]
                out.append('<div class="blocks">%s</div>' % ''.join(divs))
        elif k == 'table':
            T = el[1]
            if T.kv:
                rows = []
                for kind, cells in T.rows:
                    rows.append('<tr>%s</tr>' % ''.join('<td class="%s">%s</td>' % ('b' if c.bold else '', hesc(x or ''))
                                                        for x, c in zip(cells, T.cols)))
                out.append('<table class="kv">%s</table>' % ''.join(rows))
                continue
            al = {'l': 'left', 'r': 'right', 'c': 'center'}
            cg = ''
            tw = sum(c.weight for c in T.cols if c.wrap)
            if tw:
                cg = '<colgroup>%s</colgroup>' % ''.join(
                    '<col style="width:%d%%">' % int(70 * c.weight / tw) if c.wrap else '<col>' for c in T.cols)
            h = ''
            if T.header:
                h = '<thead><tr>%s</tr></thead>' % ''.join(
                    '<th class="%s" style="%s">%s</th>' % ('' if c.wrap else 'nw',
                                                           'text-align:%s' % al[c.align] if S['th_align'] == 'col' else '',
                                                           hesc(c.name)) for c in T.cols)
            body = []
            for kind, cells in T.rows:
                tds = []
                i = 0
                while i < T.n:
                    span = 1
                    while i + span < T.n and cells[i + span] is SPAN:
                        span += 1
                    c = T.cols[i]
                    if kind == 'group':
                        a = 'left'
                    elif kind in ('total', 'sub') and span > 1:
                        a = 'right' if T.style.get('total_right', True) else 'left'
                    else:
                        a = al[c.align]
                    cls = 'nw' if not c.wrap and kind != 'group' and span == 1 else ''
                    tds.append('<td%s class="%s" style="text-align:%s">%s</td>' % (
                        ' colspan="%d"' % span if span > 1 else '', cls, a, cell_html(cells[i] or '')))
                    i += span
                body.append('<tr class="%s">%s</tr>' % (kind, ''.join(tds)))
            out.append('<table class="t">%s%s<tbody>%s</tbody></table>' % (cg, h, ''.join(body)))
    html = '<html><head><meta charset="utf-8"><style>%s</style></head><body>%s</body></html>' % ('\n'.join(css), '\n'.join(out))
    from weasyprint import HTML
    HTML(string=html).write_pdf(path)


_RL_FONTS = {}


def rl_fonts(name):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.lib.fonts import addMapping
    if name in ('Helvetica', 'Times-Roman'):
        return name, {'Helvetica': 'Helvetica-Bold', 'Times-Roman': 'Times-Bold'}[name], {'Helvetica': 'Helvetica-Oblique', 'Times-Roman': 'Times-Italic'}[name]
    if name not in _RL_FONTS:
        base = '/usr/share/fonts/truetype/dejavu/' + name.replace('DejaVuSans', 'DejaVuSans').replace('DejaVuSerif', 'DejaVuSerif')
        it = 'Oblique' if 'Sans' in name else 'Italic'
        pdfmetrics.registerFont(TTFont(name, base + '.ttf'))
        pdfmetrics.registerFont(TTFont(name + '-Bold', base + '-Bold.ttf'))
        pdfmetrics.registerFont(TTFont(name + '-It', base + '-' + it + '.ttf'))
        pdfmetrics.registerFont(TTFont(name + '-BoldIt', base + '-Bold' + it + '.ttf'))
        addMapping(name, 0, 0, name)
        addMapping(name, 1, 0, name + '-Bold')
        addMapping(name, 0, 1, name + '-It')
        addMapping(name, 1, 1, name + '-BoldIt')
        _RL_FONTS[name] = 1
    return name, name + '-Bold', name + '-It'


def make_rl(doc, path):
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4, letter
    from reportlab.lib.units import mm
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.enums import TA_LEFT, TA_RIGHT, TA_CENTER, TA_JUSTIFY
    from reportlab.platypus import (SimpleDocTemplate, Paragraph, Table as RTable, TableStyle, Spacer,
                                    ListFlowable, ListItem, KeepTogether)
    from reportlab.pdfbase.pdfmetrics import stringWidth
    S = doc.S
    R = random.Random(json.dumps(S, sort_keys=True))
    fn, fb, fi = rl_fonts(S['font'])
    sz = S['size']
    acc = colors.HexColor(S['accent'])
    ps = A4 if S['page'] == 'A4' else letter
    body = ParagraphStyle('b', fontName=fn, fontSize=sz, leading=sz * 1.25, spaceAfter=sz * 0.6,
                          alignment=TA_LEFT if S['ragged'] else TA_JUSTIFY, firstLineIndent=sz * 1.5 if S['indent'] else 0,
                          allowWidows=0, allowOrphans=0)
    small = ParagraphStyle('s', parent=body, fontSize=sz * 0.85, leading=sz * 1.05, firstLineIndent=0)
    title = ParagraphStyle('t', fontName=fb, fontSize=sz * 1.9, leading=sz * 2.3, spaceAfter=sz * 0.5, textColor=acc,
                           alignment=TA_CENTER if S['title_center'] else TA_LEFT)
    sub = ParagraphStyle('st', fontName=fn, fontSize=sz * 1.15, leading=sz * 1.5, spaceAfter=sz, textColor=colors.HexColor('#444444'),
                         alignment=TA_CENTER if S['title_center'] else TA_LEFT)
    h2 = ParagraphStyle('h', fontName=fb, fontSize=sz * 1.25, leading=sz * 1.6, spaceBefore=sz * 0.9, spaceAfter=sz * 0.4, textColor=acc)
    tsz = sz * (0.9 if S['small_tables'] else 1.0)
    cellst = {a: ParagraphStyle('c' + a, fontName=fn, fontSize=tsz, leading=tsz * 1.2,
                                alignment={'l': TA_LEFT, 'r': TA_RIGHT, 'c': TA_CENTER}[a]) for a in 'lrc'}
    cellb = {a: ParagraphStyle('cb' + a, parent=cellst[a], fontName=fb) for a in 'lrc'}
    W = ps[0] - 2 * S['margin'] * mm
    pad = {'tight': 2, 'normal': 4, 'loose': 6}[S['pad']]
    story = []

    def P(t, st):
        return Paragraph(hesc(t, quote=False), st)

    for el in doc.els:
        k = el[0]
        if k == 'title':
            story.append(P(el[1], title))
            if el[2]:
                story.append(P(el[2], sub))
        elif k == 'h':
            story.append(P(el[1], h2))
        elif k == 'p':
            st = small if el[2]['small'] else body
            t = hesc(el[1], quote=False)
            if el[2]['italic']:
                t = '<i>%s</i>' % t
            story.append(KeepTogether([Paragraph(t, st)]))
        elif k == 'list':
            li = ParagraphStyle('li', parent=body, firstLineIndent=0, spaceAfter=2, alignment=TA_LEFT)
            story.append(ListFlowable([ListItem(P(x, li)) for x in el[1]],
                                      bulletType='1' if el[2] else 'bullet', start=None if el[2] else R.choice(['•', '–', '■']),
                                      bulletFontName=fn, bulletFontSize=sz, leftIndent=sz * 1.6))
            story.append(Spacer(1, sz * 0.4))
        elif k == 'blocks':
            bl, o = el[1], el[2]
            cells = []
            for i, b in enumerate(bl):
                st = cellst['r' if (o['right'] and i == len(bl) - 1) else 'l']
                st = ParagraphStyle('bk', parent=st, fontSize=sz, leading=sz * 1.3)
                lines = [hesc(x, quote=False) for x in b]
                if o['titled']:
                    lines[0] = '<b>%s</b>' % lines[0]
                cells.append(Paragraph('<br/>'.join(lines), st))
            n = len(bl)
            gap = R.choice([0.04, 0.08, 0.12])
            cw = [W * (1 - gap * (n - 1)) / n if i % 2 == 0 else W * gap for i in range(2 * n - 1)]
            row = []
            for i, c in enumerate(cells):
                if i:
                    row.append('')
                row.append(c)
            cmds = [('VALIGN', (0, 0), (-1, -1), 'TOP'), ('LEFTPADDING', (0, 0), (-1, -1), 0), ('RIGHTPADDING', (0, 0), (-1, -1), 0)]
            if o['boxed']:
                cmds += [('BOX', (i, 0), (i, 0), 0.6, colors.grey) for i in range(0, 2 * n - 1, 2)]
                cmds += [('LEFTPADDING', (i, 0), (i, 0), 6) for i in range(0, 2 * n - 1, 2)]
                cmds += [('TOPPADDING', (0, 0), (-1, -1), 5), ('BOTTOMPADDING', (0, 0), (-1, -1), 6)]
            story.append(RTable([row], colWidths=cw, style=TableStyle(cmds), hAlign='LEFT'))
            story.append(Spacer(1, sz * 1.2))
        elif k == 'table':
            T = el[1]
            data, cmds = [], [('VALIGN', (0, 0), (-1, -1), 'TOP'), ('FONTNAME', (0, 0), (-1, -1), fn),
                              ('FONTSIZE', (0, 0), (-1, -1), tsz), ('LEADING', (0, 0), (-1, -1), tsz * 1.2)]
            if T.kv:
                for kind, cells in T.rows:
                    data.append([x or '' for x in cells])
                for i, c in enumerate(T.cols):
                    if c.bold:
                        cmds.append(('FONTNAME', (i, 0), (i, -1), fb))
                cmds += [('LEFTPADDING', (0, 0), (-1, -1), 0), ('RIGHTPADDING', (0, 0), (-1, -1), 12),
                         ('TOPPADDING', (0, 0), (-1, -1), 1), ('BOTTOMPADDING', (0, 0), (-1, -1), 1)]
                story.append(RTable(data, style=TableStyle(cmds), hAlign='LEFT'))
                story.append(Spacer(1, sz))
                continue
            # natural widths of unwrapped columns, the rest shared by wrapping ones
            nat = []
            for i, c in enumerate(T.cols):
                texts = [cells[i] for kind, cells in T.rows if kind == 'row' and cells[i]]
                bold = [cells[i] for kind, cells in T.rows if (kind in ('total', 'sub') and i == T.n - 1) or (kind == 'sum' and cells[i])]
                w = max([stringWidth(t, fn, tsz) for t in texts] + [stringWidth(t, fb, tsz) for t in bold] +
                        [stringWidth(c.name, fb, tsz) if T.header else 0])
                nat.append(w + 2 * pad + 2)
            tw = W if S['width'] == 'full' else (W * 0.85 if S['width'] == 'part' else None)
            wraps = [i for i, c in enumerate(T.cols) if c.wrap]
            fixed = sum(nat[i] for i in range(T.n) if i not in wraps)
            if wraps:
                avail = (tw or W * R.choice([0.8, 0.9, 1.0])) - fixed
                sw = sum(T.cols[i].weight for i in wraps)
                widths = [nat[i] if i not in wraps else max(avail * T.cols[i].weight / sw, 40) for i in range(T.n)]
                # a wrapping column never needs more than its longest text
                for i in wraps:
                    widths[i] = min(widths[i], nat[i])
                if tw:
                    spare = tw - sum(widths)
                    if spare > 0:
                        for i in wraps:
                            widths[i] += spare * T.cols[i].weight / sw
            else:
                widths = nat[:]
                if tw and tw > sum(widths):
                    spare = tw - sum(widths)
                    widths = [w + spare / T.n for w in widths]
            if T.header:
                hs = cellb if S['th_align'] == 'col' else {a: cellb['l' if S['th_align'] == 'left' else 'c'] for a in 'lrc'}
                if S['rules'] == 'zebra':
                    hs = {a: ParagraphStyle('hw' + a, parent=hs[a], textColor=colors.white) for a in 'lrc'}
                data.append([Paragraph(hesc(c.name, quote=False), hs[c.align]) for c in T.cols])
            r0 = len(data)
            for kind, cells in T.rows:
                r = len(data)
                row = []
                for i, (x, c) in enumerate(zip(cells, T.cols)):
                    if x is SPAN:
                        row.append('')
                    elif kind == 'group':
                        row.append(Paragraph(hesc(x, quote=False), cellb['l']))
                    elif kind in ('total', 'sub'):
                        row.append(Paragraph(hesc(x, quote=False), cellb['r' if i or T.style.get('total_right', True) else 'l']))
                    elif kind == 'sum':
                        row.append(Paragraph(hesc(x, quote=False), cellb[c.align]))
                    elif c.wrap:
                        row.append(Paragraph(hesc(x, quote=False), cellst[c.align]))
                    else:
                        row.append(x)
                i = 0
                while i < T.n:
                    j = i
                    while j + 1 < T.n and cells[j + 1] is SPAN:
                        j += 1
                    if j > i:
                        cmds.append(('SPAN', (i, r), (j, r)))
                    i = j + 1
                if kind == 'group':
                    if S['group_space'] and r > r0:
                        cmds.append(('TOPPADDING', (0, r), (-1, r), pad + 7))
                    if S['shade']:
                        cmds.append(('BACKGROUND', (0, r), (-1, r), colors.HexColor('#eef1f5')))
                if kind in ('total', 'sum') and S['total_rule'] != 'none':
                    cmds.append(('LINEABOVE', (0, r), (-1, r), 0.8, colors.black, None, None) if S['total_rule'] == 'single'
                                else ('LINEABOVE', (0, r), (-1, r), 0.6, colors.black, None, None, None, 2, 1.5))
                data.append(row)
            for i, c in enumerate(T.cols):
                cmds.append(('ALIGN', (i, r0), (i, -1), {'l': 'LEFT', 'r': 'RIGHT', 'c': 'CENTER'}[c.align]))
            cmds += [('TOPPADDING', (0, 0), (-1, -1), pad * 0.6), ('BOTTOMPADDING', (0, 0), (-1, -1), pad * 0.8),
                     ('LEFTPADDING', (0, 0), (-1, -1), pad), ('RIGHTPADDING', (0, 0), (-1, -1), pad)]
            rules = S['rules']
            hdr = 1 if T.header else 0
            if rules == 'grid':
                cmds.append(('GRID', (0, 0), (-1, -1), 0.5, colors.HexColor('#777777')))
            elif rules == 'booktabs':
                cmds += [('LINEABOVE', (0, 0), (-1, 0), 1.2, colors.black), ('LINEBELOW', (0, -1), (-1, -1), 1.2, colors.black)]
                if hdr:
                    cmds.append(('LINEBELOW', (0, 0), (-1, 0), 0.6, colors.black))
            elif rules == 'lines':
                cmds.append(('LINEBELOW', (0, 0), (-1, -1), 0.4, colors.HexColor('#aaaaaa')))
                if hdr:
                    cmds.append(('LINEBELOW', (0, 0), (-1, 0), 1, colors.HexColor('#444444')))
            elif rules == 'zebra':
                cmds.append(('ROWBACKGROUNDS', (0, hdr), (-1, -1), [colors.white, colors.HexColor('#f1f1f1')]))
                if hdr:
                    cmds += [('BACKGROUND', (0, 0), (-1, 0), acc)]
            elif rules == 'plain':
                if hdr:
                    cmds.append(('LINEBELOW', (0, 0), (-1, 0), 0.8, colors.black))
            elif rules == 'box':
                cmds.append(('BOX', (0, 0), (-1, -1), 0.8, colors.HexColor('#333333')))
                if hdr:
                    cmds.append(('LINEBELOW', (0, 0), (-1, 0), 0.8, colors.HexColor('#333333')))
            if S['shade'] and hdr and rules != 'zebra':
                cmds.append(('BACKGROUND', (0, 0), (-1, 0), colors.HexColor('#dde3ea')))
            if S['head_space'] and hdr:
                cmds += [('BOTTOMPADDING', (0, 0), (-1, 0), pad + 4), ('TOPPADDING', (0, 1), (-1, 1), pad + 4)]
            story.append(RTable(data, colWidths=widths, repeatRows=hdr, style=TableStyle(cmds),
                                hAlign='CENTER' if S['center'] else 'LEFT'))
            story.append(Spacer(1, sz * 1.1))

    def onpage(canvas, d):
        if S['pagenum']:
            canvas.saveState()
            canvas.setFont(fn, 8)
            canvas.drawRightString(ps[0] - S['margin'] * mm, S['margin'] * mm * 0.5, 'Page %d' % d.page)
            canvas.restoreState()

    SimpleDocTemplate(path, pagesize=ps, leftMargin=S['margin'] * mm, rightMargin=S['margin'] * mm,
                      topMargin=S['margin'] * mm, bottomMargin=S['margin'] * mm).build(story, onFirstPage=onpage, onLaterPages=onpage)


# groff

def gesc(t):
    out = []
    for ch in t:
        if ch == '\\':
            out.append('\\e')
        elif ord(ch) > 126:
            out.append('\\[u%04X]' % ord(ch))
        else:
            out.append(ch)
    s = ''.join(out)
    if s[:1] in ('.', "'"):
        s = '\\&' + s
    return s


def make_groff(doc, path):
    S = doc.S
    R = random.Random(json.dumps(S, sort_keys=True))
    W_in = text_width_mm(S) / 25.4
    L = ['.nr PS %d' % S['size'], '.nr VS %d' % round(S['size'] * 1.2), '.nr LL %.2fi' % W_in, '.nr PO %.2fi' % (S['margin'] / 25.4),
         '.nr HM %.2fi' % (S['margin'] / 25.4 * 0.8), '.nr FM %.2fi' % (S['margin'] / 25.4),
         '.nr HY 0', '.nh', '.ds FAM %s' % S['font'], '.fam %s' % S['font'],
         '.nr PI %s' % ('2m' if S['indent'] else '0'), '.nr PD 0.5v',
         '.pl %s' % ('29.7c' if S['page'] == 'A4' else '11i')]
    # the page number in the centre head, as 'Page 2' (the default '- 2 -' would run into the next line's words)
    L.append('.ds CH Page %' if S['pagenum'] else '.ds CH')
    ps = S['size']
    cw = 0.5 * ps / 72.0  # a rough average glyph width, inches

    def para_macro():
        return '.PP' if S['indent'] else '.LP'

    def natural(ts, bold=False):
        return max([len(t) for t in ts] + [1]) * cw * (1.1 if bold else 1.0)

    for el in doc.els:
        k = el[0]
        if k == 'title':
            if S['title_center']:
                L += ['.LP', '.ce', '\\s+6\\fB%s\\fP\\s0' % gesc(el[1])]
            else:
                L += ['.LP', '\\s+6\\fB%s\\fP\\s0' % gesc(el[1])]
            if el[2]:
                L += ['.sp 0.3v'] + (['.ce'] if S['title_center'] else []) + ['\\s+2%s\\s0' % gesc(el[2])]
        elif k == 'h':
            L += ['.SH', gesc(el[1])]
        elif k == 'p':
            if el[2]['small']:
                L += ['.nr PS %d' % (ps - 1), '.nr VS %d' % round((ps - 1) * 1.2)]
            L += ['.ne 4v', para_macro()]
            if S['ragged']:
                L.append('.na')
            L.append(('\\fI%s\\fP' if el[2]['italic'] else '%s') % gesc(el[1]))
            if el[2]['small']:
                L += ['.nr PS %d' % ps, '.nr VS %d' % round(ps * 1.2)]
        elif k == 'list':
            for i, x in enumerate(el[1]):
                L += ['.ne 3v', '.IP %s %s' % ('%d.' % (i + 1) if el[2] else '\\(bu', '3n' if el[2] else '2n')]
                if S['ragged']:
                    L.append('.na')
                L.append(gesc(x))
            L.append('.LP')
        elif k == 'blocks':
            bl, o = el[1], el[2]
            n = len(bl)
            L += ['.LP', '.KS', '.TS']
            opts = []
            if S['blocklayout'] == 'rows' or R.random() < 0.5:
                opts.append('expand')
            if o['boxed']:
                opts.append('allbox')
            if opts:
                L.append(' '.join(opts) + ';')
            right = o['right']
            if S['blocklayout'] == 'rows':
                fmt_t = ' '.join(('rb' if right and i == n - 1 else 'lb') + ('' if i == n - 1 else '6') for i in range(n))
                fmt = ' '.join(('r' if right and i == n - 1 else 'l') + ('' if i == n - 1 else '6') for i in range(n))
                if o['titled']:
                    L += [fmt_t, fmt + '.']
                else:
                    L.append(fmt + '.')
                m = max(len(b) for b in bl)
                for j in range(m):
                    L.append('\t'.join(gesc(b[j]) if j < len(b) else '' for b in bl))
            else:
                w = W_in * 0.9 / n
                L.append(' '.join('%sw(%.2fi)' % ('r' if right and i == n - 1 else 'l', w) for i in range(n)) + '.')
                cells = []
                for b in bl:
                    lines = [gesc(x) for x in b]
                    if o['titled']:
                        lines[0] = '\\fB%s\\fP' % lines[0]
                    cells.append('T{\n' + '\n.br\n'.join(lines) + '\nT}')
                L.append('\t'.join(cells))
            L += ['.TE', '.KE']
        elif k == 'table':
            T = el[1]
            L.append(".LP")
            if S["ragged"]:
                L.append(".na")  # ragged text blocks in the table too
            if T.kv:
                L += ['.TS', 'tab(\t);', ' '.join(('lb' if c.bold else 'l') + ('3' if c.bold else '8') for c in T.cols) + '.']
                for kind, cells in T.rows:
                    L.append('\t'.join(gesc(x or '') for x in cells))
                L.append('.TE')
                continue
            long = len(T.rows) > 14 and T.header
            L.append('.TS H' if long else '.TS')
            opts = []
            if S['center']:
                opts.append('center')
            elif S['width'] == 'full':
                opts.append('expand')
            rules = S['rules']
            if rules == 'grid':
                opts.append('allbox')
            elif rules in ('box', 'booktabs'):
                opts.append('box' if rules == 'box' else 'doublebox')
            opts.append('tab(\t)')
            L.append(' '.join(opts) + ';')
            # widths: text blocks get what the unwrapped columns leave over
            fixed = 0.0
            for i, c in enumerate(T.cols):
                if not c.wrap:
                    fixed += natural([x for kind, cells in T.rows if kind == 'row' for x in [cells[i] or '']] + [c.name]) + 3 * cw
            wraps = [c for c in T.cols if c.wrap]
            sw = sum(c.weight for c in wraps) or 1
            avail = max(W_in * (0.92 if S['width'] != 'part' else 0.8) - fixed - 3 * cw * len(wraps), 1.0 * len(wraps))

            def wspec(c):
                return 'w(%.2fi)' % max(avail * c.weight / sw, 0.8) if c.wrap else ''

            def bodyfmt():
                return ' '.join(('n' if (c.align == 'r' and T.style.get('numeric')) else c.align) + wspec(c) for c in T.cols)

            # one format line a row: tbl mis-places formats switched with .T& right after the header
            fmts, data = [], []
            if T.header:
                ha = [c.align if S['th_align'] == 'col' else ('l' if S['th_align'] == 'left' else 'c') for c in T.cols]
                fmts.append(' '.join(a + 'b' + wspec(c) for a, c in zip(ha, T.cols)))
                data.append('\t'.join(('T{\n%s\nT}' % gesc(c.name)) if c.wrap else gesc(c.name) for c in T.cols))
                data.append('=' if rules == 'booktabs' else '_')
                if long:
                    data.append('.TH')
                if S['head_space']:
                    data.append('.sp 0.4v')
            for ri, (kind, cells) in enumerate(T.rows):
                if kind == 'row':
                    fmts.append(bodyfmt())
                    ents = []
                    for x, c in zip(cells, T.cols):
                        ents.append(('T{\n%s\nT}' % gesc(x)) if (c.wrap and x) else gesc(x or ''))
                    data.append('\t'.join(ents))
                    if rules == 'lines' and ri < len(T.rows) - 1:
                        data.append('_')
                elif kind == 'group':
                    if S['group_space'] and ri > 0:
                        data.append('.sp 0.5v')
                    fmts.append('lb' + ' s' * (T.n - 1))
                    data.append(gesc(cells[0]))
                elif kind == 'sum':
                    if S['total_rule'] == 'double':
                        data.append('=')
                    elif S['total_rule'] == 'single' and rules not in ('grid', 'lines'):
                        data.append('_')
                    fmts.append(' '.join(('n' if (c.align == 'r' and T.style.get('numeric')) else c.align) + 'b' + wspec(c) for c in T.cols))
                    data.append('\t'.join(('T{\n%s\nT}' % gesc(x)) if (c.wrap and x) else gesc(x or '') for x, c in zip(cells, T.cols)))
                    if rules == 'lines' and ri < len(T.rows) - 1:
                        data.append('_')
                else:
                    if S['total_rule'] == 'double':
                        data.append('=')
                    elif S['total_rule'] == 'single' and rules not in ('grid', 'lines'):
                        data.append('_')
                    la = 'r' if T.style.get('total_right', True) else 'l'
                    fmts.append(la + 'b' + ' s' * (T.n - 2) + ' rb')
                    data.append(gesc(cells[0]) + '\t' + gesc(cells[-1]))
            fmts[-1] += '.'
            L += fmts + data
            L.append('.TE')
    src = '\n'.join(L) + '\n'
    paper = 'a4' if S['page'] == 'A4' else 'letter'
    p = subprocess.run(['groff', '-t', '-ms', '-Tpdf', '-dpaper=' + paper, '-P-p' + paper], input=src.encode('utf-8'),
                       capture_output=True)
    if p.returncode or not p.stdout.startswith(b'%PDF'):
        raise RuntimeError('groff failed: ' + p.stderr.decode()[:2000])
    open(path, 'wb').write(p.stdout)
    open(path[:-4] + '.ms', 'w').write(src) if os.environ.get('KINDS_KEEP') else None


# LaTeX

_LX = {'\\': '\\textbackslash{}', '&': '\\&', '%': '\\%', '$': '\\$', '#': '\\#', '_': '\\_', '{': '\\{', '}': '\\}',
       '~': '\\textasciitilde{}', '^': '\\textasciicircum{}', '€': '\\texteuro{}', 'Ω': '\\textohm{}', '±': '\\textpm{}', 'µ': '\\textmu{}', '×': '\\texttimes{}', '<': '\\textless{}', '>': '\\textgreater{}'}


def lesc(t):
    s = ''.join(_LX.get(ch, ch) for ch in t)
    return s.replace('--', '-{}-')


def make_latex(doc, path):
    S = doc.S
    R = random.Random(json.dumps(S, sort_keys=True))
    fonts = {'lmodern': '\\usepackage{lmodern}', 'mathptmx': '\\usepackage{mathptmx}',
             'helvet': '\\usepackage[scaled=0.92]{helvet}\\renewcommand{\\familydefault}{\\sfdefault}',
             'charter': '\\usepackage{charter}', 'mathpazo': '\\usepackage{mathpazo}',
             'lmss': '\\usepackage{lmodern}\\renewcommand{\\familydefault}{\\sfdefault}', 'utopia': '\\usepackage{utopia}'}
    longt = any(el[0] == 'table' and len(el[1].rows) > 16 and el[1].header for el in doc.els)
    pre = ['\\documentclass[%dpt]{article}' % S['size'], '\\usepackage[T1]{fontenc}', '\\usepackage[utf8]{inputenc}',
           fonts[S['font']], '\\usepackage{textcomp}',
           '\\usepackage[%s,margin=%dmm]{geometry}' % ('a4paper' if S['page'] == 'A4' else 'letterpaper', S['margin']),
           '\\usepackage{array,booktabs,tabularx,longtable}', '\\usepackage[table]{xcolor}', '\\usepackage{enumitem}',
           '\\input{glyphtounicode}\\pdfgentounicode=1',
           '\\hyphenpenalty=10000 \\exhyphenpenalty=10000 \\interlinepenalty=10000 \\emergencystretch=3em \\sloppy',
           '\\pagestyle{%s}' % ('plain' if S['pagenum'] else 'empty'),
           '\\setlength{\\tabcolsep}{%dpt}' % {'tight': 3, 'normal': 6, 'loose': 8}[S['pad']],
           '\\renewcommand{\\arraystretch}{%.2f}' % {'tight': 1.0, 'normal': 1.15, 'loose': 1.35}[S['pad']],
           '\\definecolor{acc}{HTML}{%s}' % R.choice(['1F3B63', '333333', '6B1D1D', '0D5C4A', '000000'])]
    if not S['indent']:
        pre.append('\\usepackage{parskip}')
    if S['ragged']:
        pre.append('\\usepackage{ragged2e}\\AtBeginDocument{\\RaggedRight}')
    B = ['\\begin{document}']
    hstyle = R.choice(['section', 'subsection', 'bold'])
    for el in doc.els:
        k = el[0]
        if k == 'title':
            env = 'center' if S['title_center'] else 'flushleft'
            B.append('\\begin{%s}{\\LARGE\\bfseries\\color{acc} %s\\par}' % (env, lesc(el[1])))
            if el[2]:
                B.append('\\vspace{3pt}{\\large %s\\par}' % lesc(el[2]))
            B.append('\\end{%s}' % env)
        elif k == 'h':
            if hstyle == 'bold':
                B.append('\\medskip\\noindent{\\large\\bfseries %s\\par}\\nopagebreak\\smallskip' % lesc(el[1]))
            else:
                B.append('\\%s*{%s}' % (hstyle, lesc(el[1])))
        elif k == 'p':
            t = lesc(el[1])
            if el[2]['italic']:
                t = '\\textit{%s}' % t
            if el[2]['small']:
                t = '{\\small %s\\par}' % t
            B.append(t + '\n')
        elif k == 'list':
            env = 'enumerate' if el[2] else 'itemize'
            opt = R.choice(['', '[noitemsep]', '[itemsep=2pt,topsep=4pt]'])
            B.append('\\begin{%s}%s\n%s\n\\end{%s}' % (env, opt, '\n'.join('\\item %s' % lesc(x) for x in el[1]), env))
        elif k == 'blocks':
            bl, o = el[1], el[2]
            n = len(bl)
            parts = []
            for i, b in enumerate(bl):
                lines = [lesc(x) for x in b]
                if o['titled']:
                    lines[0] = '\\textbf{%s}' % lines[0]
                al = 'r' if (o['right'] and i == n - 1) else 'l'
                if S['blocklayout'] == 'tabular' or o['boxed']:
                    spec = ('|%s|' % al) if o['boxed'] else '@{}%s@{}' % al
                    inner = '\\\\\n'.join(lines)
                    tab = '\\begin{tabular}[t]{%s}%s%s\\\\%s\\end{tabular}' % (spec, '\\hline ' if o['boxed'] else '', inner, '\\hline' if o['boxed'] else '')
                    parts.append(tab)
                else:
                    w = 0.92 / n
                    flush = '\\raggedleft ' if al == 'r' else ''
                    parts.append('\\begin{minipage}[t]{%.2f\\textwidth}%s%s\\end{minipage}' % (w, flush, '\\\\\n'.join(lines)))
            B.append('\\par\\medskip\\noindent ' + '\\hfill\n'.join(parts) + '\\par\\bigskip\n')
        elif k == 'table':
            B.append(latex_table(el[1], S, R, longt))
    B.append('\\end{document}')
    src = '\n'.join(pre + B) + '\n'
    d = tempfile.mkdtemp(prefix='kl')
    try:
        open(os.path.join(d, 'p.tex'), 'w').write(src)
        for _ in range(2 if longt else 1):
            p = subprocess.run(['pdflatex', '-interaction=batchmode', '-halt-on-error', '-no-shell-escape', 'p.tex'], cwd=d,
                               capture_output=True)
        if p.returncode:
            log = open(os.path.join(d, 'p.log'), errors='replace').read()
            raise RuntimeError('pdflatex failed: ' + log[-3000:])
        shutil.copy(os.path.join(d, 'p.pdf'), path)
        if os.environ.get('KINDS_KEEP'):
            open(path[:-4] + '.tex', 'w').write(src)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def latex_table(T, S, R, longt):
    if T.kv:
        spec = ''.join('>{\\bfseries}l' if c.bold else 'l' for c in T.cols)
        spec = '@{}' + spec.replace('l>', 'l@{\\hspace{1.5em}}>') + '@{}'
        rows = ['%s\\\\' % ' & '.join(lesc(x or '') for x in cells) for kind, cells in T.rows]
        return '\\noindent\\begin{tabular}{%s}\n%s\n\\end{tabular}\\par\\medskip\n' % (spec, '\n'.join(rows))
    rules = S['rules']
    n = T.n
    tw_mm = text_width_mm(S) * (0.85 if S['width'] == 'part' else 1.0)
    use_long = len(T.rows) > 16 and T.header
    full = S['width'] in ('full', 'part') and not use_long
    wraps = [c for c in T.cols if c.wrap]
    sw = sum(c.weight for c in wraps) or 1

    def colspec(c):
        a = c.align
        if c.wrap:
            rag = {'l': '\\raggedright', 'r': '\\raggedleft', 'c': '\\centering'}[a]
            if full:
                return '>{%s\\arraybackslash\\hsize=%.3f\\hsize}X' % (rag, c.weight * len(wraps) / sw)
            # unwrapped columns estimated at about half an em a character
            fixed = 0
            for i, cc in enumerate(T.cols):
                if not cc.wrap:
                    fixed += max([len(x or '') for kind, cells in T.rows if kind == 'row' for x in [cells[i]]] + [len(cc.name)]) * S['size'] * 0.5 * 0.3528 + 4
            avail = max(tw_mm * 0.95 - fixed, 25 * len(wraps))
            return '>{%s\\arraybackslash}p{%.1fmm}' % (rag, avail * c.weight / sw)
        return a

    vb = rules in ('grid',)
    specs = [colspec(c) for c in T.cols]
    spec = ('|' + '|'.join(specs) + '|') if vb else ('|' + ''.join(specs) + '|' if rules == 'box' else ''.join(specs))
    if rules == 'booktabs':
        spec = '@{}' + spec + '@{}'
    top = {'booktabs': '\\toprule', 'grid': '\\hline', 'box': '\\hline', 'lines': '\\hline', 'zebra': '', 'plain': ''}[rules]
    mid = {'booktabs': '\\midrule', 'grid': '\\hline', 'box': '\\hline', 'lines': '\\hline', 'zebra': '', 'plain': '\\hline'}[rules]
    bot = {'booktabs': '\\bottomrule', 'grid': '\\hline', 'box': '\\hline', 'lines': '\\hline', 'zebra': '', 'plain': ''}[rules]
    out = []
    if S['small_tables']:
        out.append('{\\small')
    if rules == 'zebra':
        out.append('\\rowcolors{%d}{gray!12}{white}' % (2 if T.header else 1))
    head = []
    if T.header:
        def hc(c):
            a = c.align if S['th_align'] == 'col' else ('l' if S['th_align'] == 'left' else 'c')
            t = '\\textbf{%s}' % lesc(c.name)
            if c.wrap or a == c.align:
                return t
            return '\\multicolumn{1}{%s%s%s}{%s}' % ('|' if vb and c is T.cols[0] else '', a, '|' if vb else '', t)
        shade = '\\rowcolor{gray!25}' if (S['shade'] or rules == 'zebra') else ''
        head.append(shade + ' & '.join(hc(c) for c in T.cols) + '\\\\' + mid)
        if S['head_space']:
            head[-1] += '\\addlinespace[4pt]' if rules == 'booktabs' else '\\noalign{\\vspace{4pt}}'
    body = []
    for ri, (kind, cells) in enumerate(T.rows):
        if kind == 'row':
            body.append(' & '.join(lesc(x or '') for x in cells) + '\\\\' + (
                '\\hline' if rules in ('grid', 'lines') and ri < len(T.rows) - 1 else ''))
        elif kind == 'group':
            sp = ''
            if S['group_space'] and ri > 0:
                sp = '\\addlinespace[6pt]' if rules == 'booktabs' else '\\noalign{\\vspace{5pt}}'
            colr = '\\rowcolor{gray!10}' if S['shade'] else ''
            bars = ('|', '|') if vb or rules == 'box' else ('', '')
            body.append(sp + colr + '\\multicolumn{%d}{%sl%s}{\\textbf{%s}}\\\\' % (n, bars[0], bars[1], lesc(cells[0]))
                        + ('\\hline' if rules in ('grid', 'lines') else ''))
        elif kind == 'sum':
            rule = ''
            if S['total_rule'] == 'single' and rules not in ('grid', 'lines'):
                rule = '\\midrule' if rules == 'booktabs' else '\\hline'
            elif S['total_rule'] == 'double':
                rule = '\\hline\\hline' if rules not in ('grid', 'lines') else ''
            body.append(rule + ' & '.join('\\textbf{%s}' % lesc(x) if x else '' for x in cells) + '\\\\' + (
                '\\hline' if rules in ('grid', 'lines') and ri < len(T.rows) - 1 else ''))
        else:
            rule = ''
            if S['total_rule'] == 'single' and rules not in ('grid', 'lines'):
                rule = '\\midrule' if rules == 'booktabs' else '\\hline'
            elif S['total_rule'] == 'double':
                rule = '\\hline\\hline' if rules not in ('grid', 'lines') else '\\hline'
            bars = ('|', '|') if vb or rules == 'box' else ('', '')
            la = 'r' if T.style.get('total_right', True) else 'l'
            body.append(rule + '\\multicolumn{%d}{%s%s%s}{\\textbf{%s}} & \\textbf{%s}\\\\' % (
                n - 1, bars[0], la, '|' if vb else '', lesc(cells[0]), lesc(cells[-1])) + ('\\hline' if rules in ('grid', 'lines') else ''))
    if use_long:
        out.append('\\begin{longtable}{%s}' % spec)
        if head:
            out.append(top + head[0] + '\\endhead')
        else:
            out.append(top)
        out.append(bot + '\\endlastfoot' if bot else '\\endlastfoot')
        out += body
        out.append('\\end{longtable}')
    else:
        env_open = ('\\begin{tabularx}{%s}{%s}' % ('%.2f\\textwidth' % (0.85 if S['width'] == 'part' else 1.0), spec)) if (full and wraps) else '\\begin{tabular}{%s}' % spec
        env_close = '\\end{tabularx}' if (full and wraps) else '\\end{tabular}'
        if S['center']:
            out.append('\\begin{center}')
        else:
            out.append('\\par\\noindent')
        out.append(env_open + top)
        out += head + body
        out.append(bot + env_close)
        out.append('\\end{center}' if S['center'] else '\\par\\medskip')
    if S['small_tables']:
        out.append('}')
    return '\n'.join(out) + '\n'


# ---------------------------------------------------------------- kinds

def masthead(D, R, cc=None, co=None):
    """Company name and address on the left, contact details on the right."""
    S = D.S
    cc = cc or R.choice(list(COUNTRY))
    co = co or company(R, cc)
    left = [co] + address(R, cc, country=R.random() < 0.5)
    right = []
    right.append(R.choice(['Tel. ', 'Phone ', 'T ']) + phone(R, cc))
    dom = email('info x', co).split('@')[1]
    right.append(R.choice(['www.', '']) + dom if R.random() < 0.5 else R.choice(['sales@', 'hello@', 'orders@', 'service@']) + dom)
    if cc in ('UK', 'IE') and R.random() < 0.6:
        right.append('VAT No. %s %d %d %d' % ('GB' if cc == 'UK' else 'IE', R.randint(100, 999), R.randint(1000, 9999), R.randint(10, 99)))
    elif cc in ('DE', 'FR', 'NL') and R.random() < 0.6:
        right.append('USt-IdNr. DE%d' % R.randint(100000000, 999999999) if cc == 'DE' else 'TVA FR%d' % R.randint(10 ** 10, 10 ** 11 - 1) if cc == 'FR' else 'BTW NL%dB01' % R.randint(10 ** 8, 10 ** 9 - 1))
    if R.random() < 0.5:
        right.insert(0, R.choice(['Registered office', 'Head office', 'Contact']))
        D.blocks([left, right], titled=True, align_last_right=R.random() < 0.5)
    else:
        D.blocks([left, right], titled=False, align_last_right=True)
    return co, cc




REGIONS = ['Northern', 'Southern', 'Midlands', 'Benelux', 'DACH', 'Nordic', 'West Coast', 'East Coast', 'Central', 'Iberia', 'Pacific']


def fill(R, t, ctx):
    vals = dict(ctx)
    vals.setdefault('pct', '%d%%' % R.choice([3, 4, 5, 6, 8, 10, 12, 15]))
    vals.setdefault('k', str(R.randint(3, 14)))
    vals.setdefault('month', R.choice(MONTHS))
    vals.setdefault('region', R.choice(REGIONS))
    vals.setdefault('town', R.choice(COUNTRY['UK']['towns'])[0])
    vals.setdefault('a', person(R))
    return t.format(**vals)


def pick_cols(R, pool, must, opt, lo=2, hi=6):
    """Keys of pool in pool order: all of must and some of opt, lo to hi columns in all."""
    k = R.randint(max(lo - len(must), 0), max(min(hi - len(must), len(opt)), 0))
    keys = set(must) | set(R.sample(opt, k))
    return [key for key, _ in pool if key in keys]


def short_money(S, v):
    return money_fmt(S, v).replace('.00', '').replace(',00 ', ' ')


def cur_word(S):
    return {'$': 'USD', '£': 'GBP', '€': 'EUR', 'EUR': 'EUR', '€eu': 'EUR', 'plain': 'EUR'}[S['money']]


def plain_num(S, v, dec=0):
    s = ('{:,.%df}' % dec).format(v)
    if S['money'] == '€eu':
        s = s.replace(',', 'X').replace('.', ',').replace('X', '.')
    return s


# ---- trade-show lead lists

SHOWS = [('Facilities Show', 'ExCeL London', 'London'), ('Packaging Innovations', 'NEC', 'Birmingham'),
         ('Logistics Link North', 'Manchester Central', 'Manchester'), ('Retail Technology Expo', 'Olympia', 'London'),
         ('Hannover Messe', 'Messegelände', 'Hannover'), ('ProMat', 'McCormick Place', 'Chicago'),
         ('Food Processing Live', 'SEC', 'Glasgow'), ('Healthcare Estates', 'Manchester Central', 'Manchester'),
         ('Interpack', 'Messe Düsseldorf', 'Düsseldorf'), ('Office Buyers Forum', 'RAI', 'Amsterdam'),
         ('Warehouse Automation Summit', 'Colorado Convention Center', 'Denver'), ('Print Week Live', 'Event City', 'Manchester'),
         ('Dental Showcase', 'ExCeL London', 'London'), ('Smart Buildings Expo', 'Paris Expo', 'Paris')]
JOBS = ['Procurement Manager', 'Head of Operations', 'IT Director', 'Facilities Manager', 'Senior Buyer', 'Plant Manager',
        'Operations Director', 'Category Manager', 'Office Manager', 'Finance Director', 'Warehouse Manager',
        'Practice Manager', 'Technical Director', 'Purchasing Lead', 'Site Engineer', 'Managing Director']
INTERESTS = ['Wants a demo of the handheld scanners for two warehouses', 'Asked for pricing on forty units before the end of the quarter',
             'Current contract ends in the autumn and they are looking at options', 'Interested in the service plan more than the hardware',
             'Needs a solution that works with their existing ERP system', 'Visited the stand twice and took the full brochure',
             'Looking for a second supplier for the northern sites', 'Budget approved for next year, wants a call in January',
             'Asked about leasing instead of buying outright', 'Heard about us from a partner and wants a site survey',
             'Comparing us with two other vendors this month', 'Only collecting information for now',
             'Wants references from customers in food production', 'Asked for a trial unit for four weeks',
             'Opening a new depot and needs everything fitted by spring', 'Unhappy with current supplier response times']
PRODUCTS = ['Label printers', 'Handheld scanners', 'Service plans', 'Shelving systems', 'Access control', 'Cleaning robots',
            'Energy monitoring', 'Fleet tracking', 'Packaging machines', 'Vending units', 'Desk booking software']


def build_leads(D, R, scale):
    S = D.S
    show, venue, town = R.choice(SHOWS)
    d0 = workday(R, rand_date(R))
    ndays = R.choice([2, 3, 3, 4])
    days = [add_days(d0, i) for i in range(ndays)]
    if R.random() < 0.35:
        masthead(D, R)
    D.title(R.choice(['Trade show leads', 'Lead list', 'Exhibition leads', 'Show leads report', 'Leads captured at the stand']),
            '%s %d, %s' % (show, d0[0], town) if R.random() < 0.7 else None)
    team = [person(R) for _ in range(R.randint(2, 4))]
    stand = R.choice(['Hall %d, Stand %s%d' % (R.randint(1, 12), R.choice('ABCDEFGH'), R.randint(10, 99)), 'Stand %d' % R.randint(100, 990)])
    r = R.random()
    if r < 0.45:
        pairs = [('Event', show), ('Venue', venue + ', ' + town), ('Dates', '%s to %s' % (date_fmt(S, days[0]), date_fmt(S, days[-1]))),
                 ('Stand', stand), ('Stand team', ', '.join(team))]
        D.kv(pairs[:R.randint(3, 5)], across=R.choice([1, 1, 2]))
    elif r < 0.8:
        D.blocks([[caps(S, 'Event', 'block_caps'), show, venue, town, stand],
                  [caps(S, R.choice(['Stand team', 'Collected by', 'Team']), 'block_caps')] + team])
    D.p(R.choice(['The list below holds every lead scanned or written down at the stand. Hot leads should be called within two working days.',
                  'Leads were captured on the badge scanner and checked against the CRM before this list was sent out.',
                  'Please follow up your own leads first and update the CRM once contact has been made.',
                  'This list replaces the raw scanner export. Duplicates and existing customers have been removed.']))
    D.h(caps(S, R.choice(['Leads', 'Lead list', 'Contacts collected', 'Visitors to the stand'])))
    rating_style = R.choice(['word', 'letter', 'score'])
    ratings = {'word': ['Hot', 'Warm', 'Cold'], 'letter': ['A', 'B', 'C'], 'score': ['5', '4', '3', '2', '1']}[rating_style]
    pool = [('no', Col(caps(S, R.choice(['No.', '#']), 'th_caps'), 'r')),
            ('name', Col(caps(S, R.choice(['Name', 'Contact', 'Visitor']), 'th_caps'), 'l')),
            ('co', Col(caps(S, R.choice(['Company', 'Organisation', 'Account']), 'th_caps'), 'l', wrap=R.random() < 0.4)),
            ('job', Col(caps(S, R.choice(['Job title', 'Role', 'Position']), 'th_caps'), 'l', wrap=R.random() < 0.4)),
            ('town', Col(caps(S, R.choice(['Town', 'Location', 'City']), 'th_caps'), 'l')),
            ('email', Col(caps(S, 'Email', 'th_caps'), 'l')),
            ('phone', Col(caps(S, R.choice(['Phone', 'Telephone']), 'th_caps'), 'l')),
            ('prod', Col(caps(S, R.choice(['Product', 'Interest']), 'th_caps'), 'l')),
            ('notes', Col(caps(S, R.choice(['Notes', 'Comments', 'What they need']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('rating', Col(caps(S, R.choice(['Rating', 'Priority', 'Score']), 'th_caps'), R.choice(['c', 'l', 'c']))),
            ('owner', Col(caps(S, R.choice(['Owner', 'Follow up by', 'Rep']), 'th_caps'), 'l')),
            ('due', Col(caps(S, R.choice(['Follow up', 'Call by', 'Next contact']), 'th_caps'), R.choice(['l', 'r']))),
            ('value', Col(caps(S, R.choice(['Est. value', 'Potential', 'Budget']), 'th_caps'), 'r'))]
    order = pick_cols(R, pool, ['name', 'co'], ['no', 'job', 'town', 'email', 'phone', 'prod', 'notes', 'rating', 'owner', 'due', 'value'], 3, 6)
    if 'email' in order and 'notes' in order and len(order) > 5:
        order.remove('email')
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.92)
    n = max(3, int(R.randint(8, 16) * scale))
    group = R.choice([None, None, 'day', 'rating']) if 'rating' not in order or R.random() < 0.5 else None
    leads = []
    for i in range(n):
        cc = R.choice(list(COUNTRY))
        nm = person(R)
        co = company(R, cc)
        leads.append({'name': nm, 'co': co, 'job': R.choice(JOBS), 'town': R.choice(COUNTRY[cc]['towns'])[0],
                      'email': email(nm, co), 'phone': phone(R, cc), 'prod': R.choice(PRODUCTS), 'notes': R.choice(INTERESTS),
                      'rating': R.choice(ratings), 'owner': R.choice([initials(t) for t in team]) if R.random() < 0.5 or 'name' not in order else R.choice(team).split()[0],
                      'due': date_fmt(S, workday(R, add_days(days[-1], R.randint(1, 12)))),
                      'value': short_money(S, R.randint(2, 120) * 500.0), 'day': R.randrange(ndays)})
    owner_initials = R.random() < 0.5
    for l in leads:
        l['owner'] = initials(R.choice(team)) if owner_initials else R.choice(team).split()[0]
    k = 0
    if group == 'day':
        dpre = R.random() < 0.5
        for di in range(ndays):
            ls = [l for l in leads if l['day'] == di]
            if not ls:
                continue
            T.group(('Day %d, ' % (di + 1) if dpre else '') + '%s %s' % (weekday(days[di]), date_fmt(S, days[di], long=True)))
            for l in ls:
                k += 1
                l['no'] = str(k)
                T.row([l[c] for c in order])
    elif group == 'rating':
        gpre = R.choice(['Rating ', 'Priority '])
        for rt in ratings:
            ls = [l for l in leads if l['rating'] == rt]
            if not ls:
                continue
            T.group({'Hot': 'Hot leads', 'Warm': 'Warm leads', 'Cold': 'Cold leads'}.get(rt, gpre + rt))
            for l in ls:
                k += 1
                l['no'] = str(k)
                T.row([l[c] for c in order])
    else:
        for l in leads:
            k += 1
            l['no'] = str(k)
            T.row([l[c] for c in order])
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Summary', 'Leads by rating', 'At a glance'])))
        cols = [Col(caps(S, R.choice(['Rating', 'Priority']), 'th_caps'), 'l'), Col(caps(S, 'Leads', 'th_caps'), 'r')]
        share = R.random() < 0.6
        if share:
            cols.append(Col(caps(S, R.choice(['Share', '% of total']), 'th_caps'), 'r'))
        T2 = Table(cols, header=True)
        for rt in ratings:
            c = sum(1 for l in leads if l['rating'] == rt)
            T2.row([rt, str(c)] + (['%d%%' % round(100 * c / n)] if share else []))
        if share:
            T2.sum(['Total', str(n), '100%'])
        else:
            T2.total('Total', str(n))
        T2.style['total_right'] = False
        D.table(T2)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Next steps', 'Follow up', 'What happens now'])))
        D.list(R.sample(['Call every hot lead within two working days of the show.',
                         'Send the brochure and the show offer to all warm leads this week.',
                         'Add cold leads to the quarterly newsletter only.',
                         'Record every call in the CRM against the campaign code for the show.',
                         'Pass leads outside your territory to the regional manager.',
                         'The show discount is valid for orders placed within thirty days.'], R.randint(2, 4)), ordered=R.random() < 0.4)


# ---- customer visit reports

VISIT_PURPOSE = ['Quarterly account review and introduction of the new service manager.',
                 'Site survey ahead of the planned rollout to the second warehouse.',
                 'Follow up on the complaint about delivery times raised last month.',
                 'Demonstration of the new product range to the operations team.',
                 'Renewal discussion and review of usage over the past year.',
                 'First meeting with the new head of procurement.']
VISIT_DISC = [
    'The customer is broadly happy with the service but feels that deliveries to {town} are often late on Fridays.',
    '{a} explained that the budget for next year has been approved and includes money for replacing the older units.',
    'We walked through the site with the operations team and counted {k} points where new equipment would be needed.',
    'Their current supplier has offered a lower price, but the customer values our local engineers and faster repairs.',
    'The team asked for training for new starters, as staff turnover on the night shift is high.',
    '{a} raised the invoice errors from the spring and asked for a single monthly invoice instead of one for each delivery.',
    'There is interest in the service plan, provided that it covers weekend call outs at no extra charge.',
    'The customer plans to open a new site in {town} next year and wants us involved from the design stage.',
    'A decision on the renewal will be made by the board in {month}, and {a} will present our proposal there.',
    'We agreed that the pilot will run for six weeks on one line before any wider rollout is considered.']
VISIT_ACTIONS = ['Send the revised quotation for the replacement units', 'Arrange training for the night shift team',
                 'Check Friday delivery slots with the logistics team', 'Set up a single monthly invoice for the account',
                 'Book a demonstration at the new site', 'Share two customer references from the same sector',
                 'Prepare the renewal proposal for the board meeting', 'Confirm the pilot start date and success measures',
                 'Send the service plan terms with weekend cover', 'Introduce the customer to our design team']


def build_visit(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    cust = company(R, cc)
    d = workday(R, rand_date(R))
    rep, mgr = person(R), person(R)
    ours = company(R)
    contacts = [person(R) for _ in range(R.randint(2, 4))]
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Customer visit report', 'Visit report', 'Call report', 'Site visit report', 'Account visit summary']),
            cust if R.random() < 0.5 else None)
    details = ['%s: %s' % (R.choice(['Date', 'Visit date']), date_fmt(S, d)),
               '%s: %s' % (R.choice(['Visited by', 'Account manager', 'Author']), rep),
               '%s: %s' % (R.choice(['Type', 'Visit type']), R.choice(['On site', 'Site visit', 'Customer office', 'Video call'])),
               '%s: %s' % (R.choice(['Account no.', 'Customer no.']), 'C%05d' % R.randint(1000, 99999))]
    if R.random() < 0.5:
        details.append('Copy to: ' + mgr)
    r = R.random()
    if r < 0.6:
        cb = [caps(S, R.choice(['Customer', 'Account', 'Visited']), 'block_caps'), cust] + address(R, cc, country=R.random() < 0.4)
        D.blocks([cb, [caps(S, R.choice(['Visit details', 'Details', 'Report']), 'block_caps')] + R.sample(details, len(details))])
    else:
        pairs = [('Customer', cust)] + [tuple(x.split(': ', 1)) for x in details]
        D.kv(pairs, across=R.choice([1, 2]))
    ctx = {'a': R.choice(contacts), 'town': R.choice(COUNTRY[cc]['towns'])[0]}
    D.h(caps(S, R.choice(['Purpose of visit', 'Purpose', 'Objective'])))
    D.p(R.choice(VISIT_PURPOSE))
    D.h(caps(S, R.choice(['Attendees', 'Present', 'People met'])))
    roles = R.sample(JOBS, len(contacts))
    if R.random() < 0.6:
        cols = [Col(caps(S, 'Name', 'th_caps'), 'l'), Col(caps(S, R.choice(['Role', 'Job title']), 'th_caps'), 'l')]
        wco = R.random() < 0.5
        if wco:
            cols.append(Col(caps(S, R.choice(['Company', 'Organisation']), 'th_caps'), 'l'))
        T = Table(cols, header=R.random() < 0.85)
        for c, ro in zip(contacts, roles):
            T.row([c, ro] + ([cust] if wco else []))
        T.row([rep, R.choice(['Account Manager', 'Key Account Manager', 'Sales Executive'])] + ([ours] if wco else []))
        D.table(T)
    else:
        D.list(['%s, %s' % (c, ro) for c, ro in zip(contacts, roles)] + ['%s, %s' % (rep, R.choice(['Account Manager', 'Sales Executive']))])
    D.h(caps(S, R.choice(['Discussion', 'Summary of discussion', 'Notes'])))
    for t in R.sample(VISIT_DISC, R.randint(2, 4)):
        D.p(fill(R, t, ctx))
    if R.random() < 0.75:
        D.h(caps(S, R.choice(['Opportunities', 'Sales opportunities', 'Potential business'])))
        pool = [('opp', Col(caps(S, R.choice(['Opportunity', 'Description']), 'th_caps'), 'l', wrap=R.random() < 0.6, weight=2)),
                ('prod', Col(caps(S, R.choice(['Product', 'Range']), 'th_caps'), 'l')),
                ('val', Col(caps(S, R.choice(['Value', 'Est. value']), 'th_caps'), 'r')),
                ('prob', Col(caps(S, R.choice(['Probability', 'Chance', 'Prob.']), 'th_caps'), R.choice(['r', 'c']))),
                ('close', Col(caps(S, R.choice(['Expected close', 'Close date', 'Decision']), 'th_caps'), R.choice(['l', 'r']))),
                ('stage', Col(caps(S, 'Stage', 'th_caps'), 'l'))]
        order = pick_cols(R, pool, ['opp', 'val'], ['prod', 'prob', 'close', 'stage'], 2, 6)
        T = Table([dict(pool)[k] for k in order])
        tot = 0
        for o in R.sample(['Replacement of older units', 'Service plan for all sites', 'Fit out of the new site', 'Training for new starters',
                           'Second warehouse rollout', 'Consumables supply contract', 'Extended warranty', 'Software upgrade'], R.randint(2, 4)):
            v = R.randint(4, 90) * 1000.0
            tot += v
            row = {'opp': o, 'prod': R.choice(PRODUCTS), 'val': money_fmt(S, v), 'prob': '%d%%' % R.choice([10, 25, 40, 50, 60, 75, 90]),
                   'close': date_fmt(S, add_days(d, R.randint(20, 200))), 'stage': R.choice(['Qualify', 'Proposal', 'Negotiation', 'Discovery'])}
            T.row([row[k] for k in order])
        if R.random() < 0.5 and len(order) >= 2:
            if order[-1] == 'val':
                T.total('Total', money_fmt(S, tot))
            else:
                T.sum([('Total' if k == order[0] else money_fmt(S, tot) if k == 'val' else '') for k in order])
            T.style['total_right'] = R.random() < 0.5
        D.table(T)
    D.h(caps(S, R.choice(['Actions', 'Agreed actions', 'Follow up actions'])))
    pool = [('no', Col(caps(S, 'No.', 'th_caps'), 'r')),
            ('act', Col(caps(S, 'Action', 'th_caps'), 'l', wrap=True, weight=3)),
            ('owner', Col(caps(S, R.choice(['Owner', 'Who', 'By']), 'th_caps'), 'l')),
            ('due', Col(caps(S, R.choice(['Due', 'By when', 'Due date']), 'th_caps'), R.choice(['l', 'r', 'c'])))]
    order = pick_cols(R, pool, ['act', 'owner'], ['no', 'due'], 2, 4)
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.9)
    for i, a in enumerate(R.sample(VISIT_ACTIONS, R.randint(3, 5))):
        row = {'no': str(i + 1), 'act': a, 'owner': R.choice([rep, rep] + contacts), 'due': date_fmt(S, add_days(d, R.randint(3, 30)))}
        T.row([row[k] for k in order])
    D.table(T)
    if R.random() < 0.6:
        D.h(caps(S, R.choice(['Next visit', 'Next contact'])))
        D.p('%s %s.' % (R.choice(['The next visit is planned for', 'We agreed to meet again on', 'Next review booked for']),
                        pdate(S, workday(R, add_days(d, R.randint(30, 90))))))


# ---- usage statements of a subscription

PLANS = ['Business', 'Professional', 'Team', 'Enterprise', 'Growth', 'Standard', 'Premium']
METRICS = [('API calls', 'calls', 'per 1,000 calls', 1000, (0.4, 2.5)), ('Storage', 'GB', 'per GB', 1, (0.05, 0.3)),
           ('Active users', 'users', 'per user', 1, (4, 18)), ('Data transfer', 'GB', 'per GB', 1, (0.02, 0.12)),
           ('SMS messages', 'messages', 'per message', 1, (0.03, 0.09)), ('Video minutes', 'minutes', 'per minute', 1, (0.01, 0.05)),
           ('Documents signed', 'envelopes', 'per envelope', 1, (0.5, 2.0)), ('Support hours', 'hours', 'per hour', 1, (60, 140)),
           ('Compute hours', 'hours', 'per hour', 1, (0.08, 0.6)), ('Report exports', 'exports', 'per export', 1, (0.1, 0.5))]
SERVICES = ['Core platform', 'Messaging', 'Analytics', 'Storage and backup', 'Integrations']


def build_usage(D, R, scale):
    S = D.S
    pcc = R.choice(list(COUNTRY))
    prov, _ = masthead(D, R, pcc) if R.random() < 0.7 else (company(R, pcc), pcc)
    cc = R.choice(list(COUNTRY))
    cust = company(R, cc)
    start = (R.choice([2024, 2025]), R.randint(1, 12), 1)
    import calendar
    last = calendar.monthrange(start[0], start[1])[1]
    end = (start[0], start[1], last)
    plan = R.choice(PLANS) + R.choice([' plan', ' annual', ' monthly', ''])
    D.title(R.choice(['Usage statement', 'Subscription usage statement', 'Monthly usage report', 'Statement of usage']),
            R.choice(['Period ', 'Billing period ', '']) + '%s to %s' % (date_fmt(S, start), date_fmt(S, end)) if R.random() < 0.6 else None)
    acct = R.choice(['AC', 'SUB', 'A']) + str(R.randint(100000, 999999))
    cb = [caps(S, R.choice(['Customer', 'Account holder', 'Billed to']), 'block_caps'), cust] + address(R, cc, country=R.random() < 0.5)
    det = [caps(S, R.choice(['Statement details', 'Subscription', 'Account']), 'block_caps'),
           R.choice(['Account no.: ', 'Account: ', 'Subscription ID: ']) + acct, 'Plan: ' + plan,
           R.choice(['Statement date: ', 'Issued: ']) + date_fmt(S, add_days(end, R.randint(1, 5))),
           R.choice(['Renewal date: ', 'Term ends: ']) + date_fmt(S, (end[0] + 1, end[1], R.randint(1, 28)))]
    D.blocks([cb, det] if R.random() < 0.8 else [det, cb])
    D.p(R.choice(['This statement shows what your organisation used during the period against the allowances in your plan. Usage above an allowance is charged at the rates shown.',
                  'Below is a summary of usage on your subscription for the period. Overage charges will appear on your next invoice.',
                  'Thank you for being a customer. Your usage for the period is set out below, together with any charges above your plan allowances.']))
    mets = R.sample(METRICS, max(2, int(R.randint(4, 8) * scale)))
    grouped = R.random() < 0.35 and len(mets) >= 4
    D.h(caps(S, R.choice(['Usage by service', 'Usage and allowances', 'Usage this period', 'Metered usage'])))
    pool = [('svc', Col(caps(S, R.choice(['Service', 'Item', 'Metric']), 'th_caps'), 'l')),
            ('unit', Col(caps(S, 'Unit', 'th_caps'), 'l')),
            ('incl', Col(caps(S, R.choice(['Included', 'Allowance', 'In plan']), 'th_caps'), 'r')),
            ('used', Col(caps(S, R.choice(['Used', 'Usage', 'Consumed']), 'th_caps'), 'r')),
            ('over', Col(caps(S, R.choice(['Overage', 'Over allowance', 'Excess']), 'th_caps'), 'r')),
            ('pct', Col(caps(S, R.choice(['% used', 'Use']), 'th_caps'), R.choice(['r', 'c']))),
            ('rate', Col(caps(S, R.choice(['Rate', 'Unit price', 'Price']), 'th_caps'), 'r')),
            ('amt', Col(caps(S, R.choice(['Charge', 'Amount', 'Overage charge']), 'th_caps'), 'r'))]
    order = pick_cols(R, pool, ['svc', 'used'], ['unit', 'incl', 'over', 'pct', 'rate', 'amt'], 3, 6)
    T = Table([dict(pool)[k] for k in order], header=True)
    T.style['numeric'] = R.random() < 0.3
    tot = 0.0

    def mrow(m):
        nonlocal tot
        name, unit, per, div, (lo, hi) = m
        incl = R.choice([1000, 5000, 10000, 50000, 250000]) if unit == 'calls' else R.choice([10, 25, 50, 100, 200, 500, 1000])
        used = int(incl * R.uniform(0.3, 1.6))
        over = max(0, used - incl)
        rate = round(R.uniform(lo, hi), 2)
        amt = over / div * rate
        tot += amt
        row = {'svc': name, 'unit': unit, 'incl': plain_num(S, incl), 'used': plain_num(S, used), 'over': plain_num(S, over),
               'pct': '%d%%' % round(100 * used / incl), 'rate': money_fmt(S, rate) + ' ' + per if 'unit' not in order else money_fmt(S, rate),
               'amt': money_fmt(S, amt)}
        T.row([row[k] for k in order])

    if grouped:
        k = 0
        for g in R.sample(SERVICES, R.randint(2, 3)):
            T.group(g)
            take = mets[k:k + R.randint(1, 3)]
            k += len(take)
            for m in take:
                mrow(m)
    else:
        for m in mets:
            mrow(m)
    if 'amt' in order and len(order) >= 2:
        if order[-1] == 'amt':
            T.total(R.choice(['Total overage', 'Total charges', 'Overage charges']), money_fmt(S, tot))
        else:
            T.sum([R.choice(['Total', 'Total charges']) if k == order[0] else (money_fmt(S, tot) if k == 'amt' else '') for k in order])
        T.style['total_right'] = R.random() < 0.6
    D.table(T)
    if R.random() < 0.75:
        D.h(caps(S, R.choice(['Usage by week', 'Weekly usage', 'Daily peaks', 'Usage over the period'])))
        ms = R.sample(mets, min(len(mets), R.randint(1, 4)))
        first = Col(caps(S, R.choice(['Week', 'Week starting', 'Period']), 'th_caps'), 'l')
        T2 = Table([first] + [Col(caps(S, '%s (%s)' % (m[0], m[1]) if m[1] in ('GB', 'hours', 'minutes') and R.random() < 0.6 else m[0], 'th_caps'), 'r') for m in ms],
                   header=True)
        sums = [0] * len(ms)
        for w in range(R.choice([4, 5])):
            ds = add_days(start, 7 * w)
            if ds[1] != start[1]:
                break
            vals = [R.randint(5, 900) * (100 if m[1] == 'calls' else 1) for m in ms]
            sums = [a + b for a, b in zip(sums, vals)]
            T2.row([date_fmt(S, ds)] + [plain_num(S, v) for v in vals])
        if R.random() < 0.7:
            T2.sum([R.choice(['Total', 'Period total'])] + [plain_num(S, v) for v in sums])
        D.table(T2)
    if R.random() < 0.7:
        D.p(R.choice(['Usage is measured in UTC and counted at the end of each day. Unused allowances do not carry over to the next period.',
                      'Rates are shown excluding tax. Questions about this statement can be raised with your account manager within thirty days.',
                      'You can raise your allowances at any time from the billing page, and the new plan applies from the next period.']),
            small=R.random() < 0.6)


# ---- sales forecasts

FC_LINES = ['Label printers', 'Handheld scanners', 'Service contracts', 'Consumables', 'Software licences', 'Installation',
            'Shelving systems', 'Access control', 'Training', 'Spare parts', 'Managed print', 'Fleet tracking']
QUARTERS = {1: ['Jan', 'Feb', 'Mar'], 2: ['Apr', 'May', 'Jun'], 3: ['Jul', 'Aug', 'Sep'], 4: ['Oct', 'Nov', 'Dec']}
FC_NOTES = ['The forecast assumes the price rise of {pct} takes effect from the first month of the quarter.',
            'Two large renewals in the {region} region are included at full value although contracts are not yet signed.',
            'Service revenue is forecast from the contracts already in place and carries little risk.',
            'Consumables follow last year with growth of {pct}, in line with the installed base.',
            'The pipeline for software licences depends on the new release shipping on time.',
            'Commit includes only deals with a signed order or a purchase order expected within the month.',
            'Best case adds deals at the proposal stage with a named budget holder.']


def build_forecast(D, R, scale):
    S = D.S
    region = R.choice(REGIONS)
    y = R.choice([2024, 2025, 2026])
    q = R.randint(1, 4)
    months = QUARTERS[q]
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Sales forecast', 'Quarterly sales forecast', 'Revenue forecast', 'Forecast submission']),
            R.choice(['Q%d %d, %s region' % (q, y, region), '%s region, quarter %d of %d' % (region, q, y), 'Q%d %d' % (q, y)]) if R.random() < 0.8 else None)
    owner = person(R)
    pairs = [('Prepared by', owner), ('Region', region), ('Period', 'Q%d %d' % (q, y)), ('Currency', cur_word(S) + R.choice(['', ', thousands'])),
             ('Version', '%d, %s' % (R.randint(1, 4), date_fmt(S, (y, {1: 1, 2: 4, 3: 7, 4: 10}[q], R.randint(1, 20)))))]
    thousands = pairs[3][1].endswith('thousands')
    if R.random() < 0.6:
        D.kv(pairs[:R.randint(4 if thousands else 3, 5)], across=R.choice([1, 2]))
    else:
        D.p('Prepared by %s for the %s region, Q%d %d. Figures in %s%s.' % (owner, region, q, y, cur_word(S), ' thousands' if thousands else ''))
    ctx = {'region': R.choice(REGIONS)}
    D.p(fill(R, R.choice(['The {region} region expects to finish the quarter at {pct} above plan, led by service contracts and consumables.',
                          'This forecast reflects the pipeline review held last week. The quarter remains behind plan by {pct}, mostly in hardware.',
                          'Bookings for the quarter are tracking close to target. The main risk is the timing of two public sector awards.']), ctx))
    D.h(caps(S, R.choice(['Forecast by month', 'Monthly forecast', 'Forecast by product line', 'Revenue by month'])))
    first = R.choice(['Product line', 'Product', 'Account', 'Sales rep', 'Category'])
    nm = R.choice([1, 2, 3, 3])
    shown = months[:nm] if nm < 3 else months
    extras = R.sample(['total', 'target', 'var', 'ly'], R.randint(0 if nm > 1 else 1, max(0, min(5 - nm, 3))))
    ex_order = [e for e in ['total', 'ly', 'target', 'var'] if e in extras]
    hname = {'total': R.choice(['Q%d total' % q, 'Quarter', 'Total']), 'target': R.choice(['Target', 'Plan', 'Quota']),
             'var': R.choice(['Variance', 'vs plan', 'Var.']), 'ly': R.choice(['Last year', 'Q%d %d' % (q, y - 1), 'Prior year'])}
    suffix = R.choice(['', ' %d' % (y % 100)]) if R.random() < 0.3 else ''
    cols = [Col(caps(S, first, 'th_caps'), 'l', wrap=R.random() < 0.2)] + [Col(caps(S, m + suffix, 'th_caps'), 'r') for m in shown] + \
           [Col(caps(S, hname[e], 'th_caps'), 'r') for e in ex_order]
    T = Table(cols, header=True)
    T.style['numeric'] = R.random() < 0.4
    moneyish = not thousands and R.random() < 0.5

    def fmt(v):
        if thousands:
            return plain_num(S, v / 1000.0)
        return short_money(S, v) if moneyish else plain_num(S, v)

    def vals_for():
        base = R.randint(8, 160) * 1000.0
        mv = [base * R.uniform(0.7, 1.3) for _ in shown]
        tot = sum(mv) * (3.0 / nm)
        tgt = tot * R.uniform(0.85, 1.2)
        ly = tot * R.uniform(0.75, 1.1)
        return mv, tot, tgt, ly

    if first == 'Sales rep':
        labels = [person(R) for _ in range(8)]
    elif first == 'Account':
        labels = [R.choice(CO_A) + ' ' + R.choice(CO_B) for _ in range(8)]
    else:
        labels = R.sample(FC_LINES, 8)
    grouped = R.random() < 0.4 and first != 'Sales rep'
    n = max(2, int(R.randint(4, 8) * scale))
    grand = None
    varfmt = R.choice(['%+.1f%%', '%+.0f%%'])

    def add(acc, v):
        mv, tot, tgt, ly = v
        if acc is None:
            return [list(mv), tot, tgt, ly]
        return [[a + b for a, b in zip(acc[0], mv)], acc[1] + tot, acc[2] + tgt, acc[3] + ly]

    def row_cells(label, v):
        mv, tot, tgt, ly = v
        out = [label] + [fmt(x) for x in mv]
        for e in ex_order:
            out.append({'total': fmt(tot), 'target': fmt(tgt), 'ly': fmt(ly), 'var': varfmt % (100 * (tot - tgt) / tgt)}[e])
        return out

    if grouped:
        groups = R.sample(['Hardware', 'Services', 'Software', 'Recurring', 'New business', 'Existing customers'], 2)
        k = 0
        for g in groups:
            T.group(g)
            sub = None
            for lab in labels[k:k + max(2, n // 2)]:
                v = vals_for()
                sub = add(sub, v)
                T.row(row_cells(lab, v))
            k += max(2, n // 2)
            if R.random() < 0.7:
                T.sum(row_cells(R.choice(['Subtotal ', 'Total ']) + g.lower() if R.random() < 0.5 else 'Subtotal', sub))
            grand = add(grand, sub)
    else:
        for lab in labels[:n]:
            v = vals_for()
            grand = add(grand, v)
            T.row(row_cells(lab, v))
    if R.random() < 0.85:
        T.sum(row_cells(R.choice(['Total', 'Region total', 'Grand total']), grand))
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Forecast categories', 'Commit and best case', 'Forecast by rep'])))
        cats = R.sample(['Closed', 'Commit', 'Best case', 'Pipeline', 'Omitted'], R.randint(2, 4))
        cats = [c for c in ['Closed', 'Commit', 'Best case', 'Pipeline', 'Omitted'] if c in cats]
        T2 = Table([Col(caps(S, R.choice(['Sales rep', 'Owner', 'Rep']), 'th_caps'), 'l')] + [Col(caps(S, c, 'th_caps'), 'r') for c in cats],
                   header=True)
        sums = [0.0] * len(cats)
        for p in [person(R) for _ in range(max(2, int(R.randint(3, 6) * scale)))]:
            vs = [R.randint(5, 300) * 1000.0 for _ in cats]
            sums = [a + b for a, b in zip(sums, vs)]
            T2.row([p] + [fmt(v) for v in vs])
        if R.random() < 0.7:
            T2.sum(['Total'] + [fmt(v) for v in sums])
        D.table(T2)
    D.h(caps(S, R.choice(['Assumptions', 'Notes', 'Assumptions and risks'])))
    items = [fill(R, t, ctx) for t in R.sample(FC_NOTES, R.randint(2, 4))]
    if R.random() < 0.5:
        D.list(items, ordered=R.random() < 0.3)
    else:
        for t in items:
            D.p(t)


# ---- tender summaries

AUTHORITIES = ['North Yorkshire County Council', 'Greater Lisburn Health Trust', 'City of Westbrook Council', 'Kestrel Housing Association',
               'University of Calderbridge', 'Department for Regional Transport', 'Harbour Valley NHS Foundation Trust',
               'Stadt Leipzig', 'Gemeente Utrecht', 'Metropolitan Police Estates', 'Port of Rivermead Authority', 'Summit Schools Trust']
TENDERS = [('Supply and maintenance of multifunction printers', ['Printers for offices', 'Printers for schools', 'Managed print service']),
           ('Framework for warehouse equipment and servicing', ['Racking and shelving', 'Handling equipment', 'Planned maintenance']),
           ('Provision of access control and CCTV', ['Access control', 'CCTV and monitoring', 'Maintenance and call outs']),
           ('Supply of cleaning equipment and consumables', ['Cleaning machines', 'Consumables', 'Training']),
           ('Fleet tracking and telematics services', ['Tracking hardware', 'Software and reporting']),
           ('Office furniture for the new civic centre', ['Desks and seating', 'Storage', 'Meeting rooms', 'Installation']),
           ('Energy monitoring across the estate', ['Meters and sensors', 'Data platform', 'Support'])]
LOT_DESC = ['Supply, delivery and installation at around {k} sites across the county',
            'Planned and reactive maintenance with a four hour response in core hours',
            'Consumables and spare parts on a call off basis for the length of the contract',
            'Training for staff at each site and a named account manager',
            'Software licences, hosting and reporting for all users',
            'Removal and recycling of existing equipment at the end of its life']
CRITERIA = [('Price', None), ('Quality of service', 'Response times, staffing and escalation'),
            ('Technical solution', 'How the proposed equipment meets the specification'), ('Social value', 'Local jobs, apprenticeships and community benefit'),
            ('Sustainability', 'Carbon reduction, recycling and packaging'), ('Implementation plan', 'Timetable, risks and handover'),
            ('Account management', 'Reviews, reporting and contract management')]
REQUIREMENTS = ['Public liability insurance of at least five million pounds', 'ISO 9001 and ISO 14001 certification',
                'Three references from public sector contracts of similar size', 'Audited accounts for the last two years',
                'A named contract manager based within fifty miles of the main site', 'Cyber Essentials Plus certification',
                'Engineers with current safety training and background checks', 'A business continuity plan tested in the last year']


def build_tender(D, R, scale):
    S = D.S
    auth = R.choice(AUTHORITIES)
    name, lots = R.choice(TENDERS)
    pub = workday(R, rand_date(R))
    ref = R.choice(['TND', 'ITT', 'RFP', 'CT']) + '%d' % R.randint(1000, 99999)
    val = R.randint(4, 180) * 25000.0
    years = R.choice([2, 3, 4, 5])
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Tender summary', 'Bid summary', 'Tender review', 'Opportunity summary: tender']), name if R.random() < 0.8 else None)
    keyfacts = [('Reference', ref), ('Buyer', auth), ('Procedure', R.choice(['Open', 'Restricted', 'Competitive flexible', 'Mini competition'])),
                ('Published', date_fmt(S, pub)), ('Questions by', date_fmt(S, add_days(pub, R.randint(10, 20)))),
                ('Deadline', date_fmt(S, add_days(pub, R.randint(28, 45))) + R.choice(['', ' at 12:00', ', noon'])),
                ('Estimated value', short_money(S, val)), ('Term', '%d years%s' % (years, R.choice(['', ' plus one', ' plus two'])))]
    r = R.random()
    if r < 0.5:
        D.kv(keyfacts[:R.randint(5, 8)], across=R.choice([1, 1, 2]))
    else:
        cc = R.choice(['UK', 'UK', 'IE', 'DE', 'NL'])
        ab = [caps(S, R.choice(['Contracting authority', 'Buyer', 'Issued by']), 'block_caps'), auth] + address(R, cc, country=R.random() < 0.3)
        if R.random() < 0.6:
            ab.append(R.choice(['Contact: ', 'Procurement lead: ']) + person(R))
        kb = [caps(S, R.choice(['Key facts', 'Tender details', 'At a glance']), 'block_caps')] + ['%s: %s' % kv for kv in keyfacts if kv[0] != 'Buyer'][:R.randint(4, 7)]
        D.blocks([ab, kb])
    D.h(caps(S, R.choice(['Scope', 'What is being bought', 'Summary of requirement'])))
    D.p('%s is seeking %s for a term of %d years. %s' % (auth, R.choice(['a single supplier', 'up to three suppliers', 'suppliers for one or more lots']),
                                                       years, R.choice(['Bidders may bid for any number of lots.', 'The contract will be awarded on the most economically advantageous tender.',
                                                                        'An incumbent supplier is in place and has held the contract since it began.'])))
    D.h(caps(S, R.choice(['Lots', 'Lot structure'])))
    pool = [('lot', Col(caps(S, 'Lot', 'th_caps'), R.choice(['l', 'c']))),
            ('title', Col(caps(S, R.choice(['Title', 'Lot title']), 'th_caps'), 'l')),
            ('desc', Col(caps(S, R.choice(['Description', 'Scope']), 'th_caps'), 'l', wrap=True, weight=3)),
            ('val', Col(caps(S, R.choice(['Est. value', 'Value']), 'th_caps'), 'r')),
            ('bid', Col(caps(S, R.choice(['Bid', 'We bid', 'Decision']), 'th_caps'), R.choice(['c', 'l'])))]
    order = pick_cols(R, pool, ['lot', 'title'], ['desc', 'val', 'bid'], 2, 5)
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.9)
    shares = [R.uniform(1, 3) for _ in lots]
    tot = 0
    for i, (lt, sh) in enumerate(zip(lots, shares)):
        v = round(val * sh / sum(shares), -3)
        tot += v
        row = {'lot': str(i + 1), 'title': lt, 'desc': fill(R, R.choice(LOT_DESC), {}), 'val': short_money(S, v),
               'bid': R.choice(['Yes', 'Yes', 'No', 'Partner'])}
        T.row([row[k] for k in order])
    if 'val' in order and order[-1] == 'val' and R.random() < 0.5:
        T.total('Total', short_money(S, tot))
        T.style['total_right'] = R.random() < 0.5
    D.table(T)
    D.h(caps(S, R.choice(['Key dates', 'Timetable', 'Tender timetable'])))
    ms = [('Tender published', 0), ('Clarification questions close', R.randint(10, 18)), ('Site visits', R.randint(7, 14)),
          ('Tender return', R.randint(28, 40)), ('Presentations', R.randint(45, 55)), ('Award decision', R.randint(60, 75)),
          ('Standstill ends', R.randint(76, 85)), ('Contract start', R.randint(90, 120))]
    ms = sorted([ms[0]] + R.sample(ms[1:], R.randint(3, 6)), key=lambda x: x[1])
    wtime = R.random() < 0.35
    cols = [Col(caps(S, R.choice(['Milestone', 'Stage', 'Event']), 'th_caps'), 'l'), Col(caps(S, 'Date', 'th_caps'), R.choice(['l', 'r']))]
    if wtime:
        cols.append(Col(caps(S, 'Time', 'th_caps'), 'r'))
    if R.random() < 0.3:
        cols.insert(1, Col(caps(S, 'Day', 'th_caps'), 'l'))
    T = Table(cols, header=R.random() < 0.85)
    for m, off in ms:
        dd = workday(R, add_days(pub, off))
        row = [m] + ([weekday(dd)] if len(cols) > 2 and cols[1].name.lower() == 'day' else []) + [date_fmt(S, dd)]
        if wtime:
            row.append(R.choice(['12:00', '17:00', '10:00', '']))
        T.row(row)
    D.table(T)
    D.h(caps(S, R.choice(['Evaluation criteria', 'How bids are scored', 'Award criteria'])))
    crit = [CRITERIA[0]] + R.sample(CRITERIA[1:], R.randint(2, 4))
    ws = [R.choice([30, 40, 50, 60])]
    rest = 100 - ws[0]
    for i in range(len(crit) - 1):
        left = len(crit) - 1 - i
        w = rest if left == 1 else 5 * max(1, round(rest / left / 5 + R.choice([-1, 0, 1])))
        w = min(w, rest - 5 * (left - 1))
        ws.append(w)
        rest -= w
    desc = R.random() < 0.6
    cols = [Col(caps(S, R.choice(['Criterion', 'Criteria']), 'th_caps'), 'l'), Col(caps(S, R.choice(['Weighting', 'Weight', 'Score %']), 'th_caps'), R.choice(['r', 'c']))]
    if desc:
        cols.append(Col(caps(S, R.choice(['What is assessed', 'Covers', 'Notes']), 'th_caps'), 'l', wrap=True, weight=2))
    T = Table(cols, header=True)
    for (c, dsc), w in zip(crit, ws):
        T.row([c, '%d%%' % w] + ([dsc or 'Whole life cost over the term'] if desc else []))
    if R.random() < 0.6:
        T.sum(['Total', '100%'] + ([''] if desc else []))
    D.table(T)
    if R.random() < 0.7:
        D.h(caps(S, R.choice(['Mandatory requirements', 'Pass or fail requirements', 'Requirements'])))
        D.list(R.sample(REQUIREMENTS, R.randint(3, 5)), ordered=R.random() < 0.3)
    D.h(caps(S, R.choice(['Recommendation', 'Bid decision', 'Our view'])))
    D.p(R.choice(['We recommend that we bid. The lots match our range, we hold every certificate asked for and our references are strong.',
                  'We recommend bidding for the first two lots only. The maintenance lot needs a partner with engineers in the region.',
                  'We recommend that we do not bid this time. The price weighting is high and the incumbent has a strong position.',
                  'A decision is needed by the end of the week so that the bid team can be booked.']))


# ---- certificates of conformity with test results

COC_PRODUCTS = [
    ('Control panel', 'CP', 'electrical'), ('Power supply unit', 'PSU', 'electrical'), ('Thermal label printer', 'LP', 'electrical'),
    ('Steel pallet racking beam', 'RB', 'mechanical'), ('Pressure relief valve', 'PRV', 'mechanical'), ('Hydraulic hose assembly', 'HA', 'mechanical'),
    ('LED panel light', 'LED', 'electrical'), ('Cable gland', 'CG', 'mechanical'), ('Forklift battery charger', 'FC', 'electrical')]
STANDARDS = {'electrical': [('EN 60204-1:2018', 'Safety of machinery, electrical equipment of machines'),
                            ('EN 61000-6-2:2019', 'Electromagnetic compatibility, immunity for industrial environments'),
                            ('EN 61000-6-4:2019', 'Electromagnetic compatibility, emission standard for industrial environments'),
                            ('EN 62368-1:2020', 'Audio, video and information technology equipment, safety requirements'),
                            ('EN IEC 63000:2018', 'Technical documentation for the restriction of hazardous substances'),
                            ('EN 60529:1991', 'Degrees of protection provided by enclosures')],
             'mechanical': [('EN 15512:2020', 'Steel static storage systems, adjustable pallet racking systems'),
                            ('ISO 4126-1:2013', 'Safety devices for protection against excessive pressure'),
                            ('EN 853:2015', 'Rubber hoses and hose assemblies, wire braid reinforced hydraulic type'),
                            ('ISO 9227:2022', 'Corrosion tests in artificial atmospheres, salt spray tests'),
                            ('EN 62444:2013', 'Cable glands for electrical installations'),
                            ('ISO 2768-1:1989', 'General tolerances for linear and angular dimensions')]}
TESTS = {'electrical': [('Insulation resistance', 'EN 60204-1 18.3', 'min. 1 MΩ', lambda R: '%d' % R.randint(150, 999), 'MΩ'),
                        ('Protective earth continuity', 'EN 60204-1 18.2', 'max. 0.1 Ω', lambda R: '%.3f' % R.uniform(0.01, 0.08), 'Ω'),
                        ('Dielectric strength', 'EN 60204-1 18.4', '1000 V, 1 s', lambda R: 'no breakdown', ''),
                        ('Leakage current', 'EN 62368-1 5.7', 'max. 3.5 mA', lambda R: '%.2f' % R.uniform(0.1, 2.9), 'mA'),
                        ('Output voltage', 'Internal TP %d' % 12, '24.0 ± 0.5 V', lambda R: '%.2f' % R.uniform(23.7, 24.3), 'V'),
                        ('Functional test', 'Internal TP 7', 'All functions', lambda R: 'as specified', ''),
                        ('Ingress protection', 'EN 60529', 'IP54', lambda R: 'IP54', ''),
                        ('Temperature rise', 'EN 62368-1 5.4', 'max. 40 K', lambda R: '%d' % R.randint(18, 37), 'K'),
                        ('Conducted emissions', 'EN 61000-6-4', 'Class A', lambda R: '%d dB margin' % R.randint(3, 12), '')],
         'mechanical': [('Tensile strength', 'ISO 6892-1', 'min. 355 MPa', lambda R: '%d' % R.randint(370, 460), 'MPa'),
                        ('Hardness', 'ISO 6506-1', '140 to 190 HBW', lambda R: '%d' % R.randint(145, 185), 'HBW'),
                        ('Coating thickness', 'ISO 2178', 'min. 60 µm', lambda R: '%d' % R.randint(62, 95), 'µm'),
                        ('Salt spray, 480 h', 'ISO 9227', 'no red rust', lambda R: 'no red rust', ''),
                        ('Proof pressure', 'ISO 1402', '2 × working pressure', lambda R: 'no leakage', ''),
                        ('Burst pressure', 'ISO 1402', 'min. 4 × WP', lambda R: '%d bar' % R.randint(820, 990), ''),
                        ('Set pressure', 'ISO 4126-1', '10.0 ± 0.3 bar', lambda R: '%.2f' % R.uniform(9.8, 10.2), 'bar'),
                        ('Main dimensions', 'Drawing %d' % 4471, 'ISO 2768 m', lambda R: 'within tolerance', ''),
                        ('Visual inspection', 'Internal QP 3', 'No defects', lambda R: 'no defects', '')]}


def build_conformity(D, R, scale):
    S = D.S
    prod, code, fam = R.choice(COC_PRODUCTS)
    mcc = R.choice(list(COUNTRY))
    maker_co = company(R, mcc)
    d = workday(R, rand_date(R))
    certno = R.choice(['CoC %d/%04d', 'C%d%04d', 'QC %d %04d']) % (d[0], R.randint(1, 9999))
    with_masthead = R.random() < 0.45
    if with_masthead:
        masthead(D, R, mcc, maker_co)
    D.title(R.choice(['Certificate of Conformity', 'Certificate of Conformance', 'Certificate of Conformity and Test Report',
                      'Inspection Certificate', 'Declaration of Conformity']),
            R.choice(['Certificate no. ', 'No. ', 'Reference ']) + certno if R.random() < 0.7 else None)
    ccc = R.choice(list(COUNTRY))
    cust = company(R, ccc)
    mb = [caps(S, R.choice(['Manufacturer', 'Issued by', 'Supplier']), 'block_caps'), maker_co] + address(R, mcc, country=R.random() < 0.6)
    cb = [caps(S, R.choice(['Customer', 'Consignee', 'Issued to']), 'block_caps'), cust] + address(R, ccc, country=R.random() < 0.5)
    bl = [mb, cb] if not with_masthead else [cb]
    if R.random() < 0.5:
        bl.append([caps(S, R.choice(['Order', 'Order details', 'Reference']), 'block_caps'),
                   R.choice(['Order no.: ', 'Customer order: ', 'PO no.: ']) + 'PO%d' % R.randint(100000, 999999),
                   R.choice(['Delivery note: ', 'Dispatch note: ']) + 'DN%d' % R.randint(10000, 99999),
                   R.choice(['Date: ', 'Issued: ']) + date_fmt(S, d)])
    if len(bl) >= 2 or R.random() < 0.6:
        D.blocks(bl)
    D.h(caps(S, R.choice(['Product', 'Product identification', 'Goods covered'])))
    model = '%s %d%s' % (code, R.randint(100, 990), R.choice(['', 'X', 'S', ' Plus']))
    qty = R.choice([1, 2, 4, 10, 12, 24, 50, 120, 250])
    pairs = [(R.choice(['Product', 'Description']), prod), (R.choice(['Model', 'Type', 'Model no.']), model),
             (R.choice(['Part number', 'Article no.']), '%s%d' % (code, R.randint(10000, 99999))),
             (R.choice(['Batch', 'Lot no.', 'Batch no.']), '%s%d' % (R.choice(['L', 'B', '']), R.randint(100000, 999999))),
             ('Quantity', '%d %s' % (qty, R.choice(['pcs', 'units', 'pieces']))),
             (R.choice(['Date of manufacture', 'Produced']), date_fmt(S, add_days(d, -R.randint(2, 40))))]
    if qty <= 24 and R.random() < 0.6:
        sn = R.randint(10000, 90000)
        pairs.append((R.choice(['Serial numbers', 'Serial no.']), ('%d to %d' % (sn, sn + qty - 1)) if qty > 1 else str(sn)))
    D.kv(pairs[:R.randint(4, len(pairs))], across=R.choice([1, 1, 2]))
    D.p(R.choice(['We hereby certify that the products described above have been manufactured, inspected and tested in accordance with the order and conform to the standards listed below.',
                  'This is to certify that the goods supplied under the above order comply with the applicable requirements and were found to be in good order when inspected before dispatch.',
                  'The manufacturer declares under its sole responsibility that the products identified on this certificate are in conformity with the standards and specifications listed.']))
    D.h(caps(S, R.choice(['Applicable standards', 'Standards applied', 'Specifications'])))
    stds = R.sample(STANDARDS[fam], R.randint(2, 4))
    if R.random() < 0.6:
        T = Table([Col(caps(S, R.choice(['Standard', 'Reference']), 'th_caps'), 'l'),
                   Col(caps(S, 'Title', 'th_caps'), 'l', wrap=R.random() < 0.6, weight=3)], header=R.random() < 0.6)
        for a, b in stds:
            T.row([a, b])
        D.table(T)
    else:
        T = Table([Col('', 'l', bold=True), Col('', 'l')], header=False, kv=True)
        for a, b in stds:
            T.row([a, b])
        D.els.append(('table', T))
    D.h(caps(S, R.choice(['Test results', 'Inspection and test results', 'Results of routine tests'])))
    latex = S['maker'] == 'latex'
    pool = [('no', Col(caps(S, R.choice(['No.', 'Item']), 'th_caps'), 'r')),
            ('test', Col(caps(S, R.choice(['Test', 'Characteristic', 'Test item']), 'th_caps'), 'l')),
            ('method', Col(caps(S, R.choice(['Method', 'Standard', 'Test method']), 'th_caps'), 'l')),
            ('req', Col(caps(S, R.choice(['Requirement', 'Limit', 'Specified']), 'th_caps'), R.choice(['l', 'c']))),
            ('res', Col(caps(S, R.choice(['Result', 'Measured', 'Actual']), 'th_caps'), R.choice(['r', 'c', 'l']))),
            ('unit', Col(caps(S, 'Unit', 'th_caps'), R.choice(['l', 'c']))),
            ('verdict', Col(caps(S, R.choice(['Verdict', 'Pass or fail', 'Status', 'Conforms']), 'th_caps'), 'c'))]
    order = pick_cols(R, pool, ['test', 'res'], ['no', 'method', 'req', 'unit', 'verdict'], 3, 6)
    T = Table([dict(pool)[k] for k in order], header=True)
    tests = R.sample(TESTS[fam], max(3, int(R.randint(4, 8) * scale)))
    verdict = R.choice(['Pass', 'PASS', 'OK', 'Yes'])
    for i, (t, m, req, fn, unit) in enumerate(tests):
        res = fn(R)
        if latex:
            # pdflatex text fonts have no Ohm sign that copies out as one
            req, unit = req.replace('Ω', 'Ohm'), unit.replace('Ω', 'Ohm')
        elif S['maker'] == 'groff':
            # groff sets the Ohm sign, and it copies out as U+2126, not as the Greek letter
            req, unit = req.replace('Ω', '\u2126'), unit.replace('Ω', '\u2126')
        if 'unit' not in order and unit and res[0].isdigit():
            res = res + ' ' + unit
        row = {'no': str(i + 1), 'test': t, 'method': m, 'req': req, 'res': res, 'unit': unit, 'verdict': verdict}
        T.row([row[k] for k in order])
    D.table(T)
    D.p(R.choice(['All tests were carried out on %d samples taken at random from the batch.' % R.choice([3, 5, 8, 10]),
                  'Every unit was tested before dispatch. Test records are kept for ten years and are available on request.',
                  'Measuring equipment used is calibrated and traceable to national standards.']), small=R.random() < 0.5)
    signer, insp = person(R), person(R)
    place = R.choice(COUNTRY[mcc]['towns'])[0]
    sb = [caps(S, R.choice(['Signed for the manufacturer', 'Authorised signatory', 'Approved by']), 'block_caps'), signer,
          R.choice(['Quality Manager', 'Head of Quality', 'Technical Director', 'QA Manager']), '%s, %s' % (place, date_fmt(S, d))]
    ib = [caps(S, R.choice(['Inspected by', 'Tested by', 'Final inspection']), 'block_caps'), insp,
          R.choice(['Inspector', 'Test Engineer', 'Quality Inspector']), R.choice(['Stamp no. ', 'Inspector no. ']) + str(R.randint(10, 99))]
    D.blocks([ib, sb] if R.random() < 0.5 else [sb, ib], align_last_right=R.random() < 0.3)


KINDS = {'leads': build_leads, 'visit': build_visit, 'usage': build_usage, 'forecast': build_forecast, 'tender': build_tender,
         'conformity': build_conformity}
RENDER = {'weasyprint': make_html, 'reportlab': make_rl, 'groff': make_groff, 'latex': make_latex}


def pdf_pages(path):
    p = subprocess.run(['pdfinfo', path], capture_output=True, text=True)
    m = re.search(r'Pages:\s+(\d+)', p.stdout)
    return int(m.group(1)) if m else 0


def all_printed(D, path):
    """Every word of the truth is on the page: a table set wider than the paper loses its
    right edge, and such a page is drawn again rather than scored."""
    txt = subprocess.run(['pdftotext', path, '-'], capture_output=True, text=True).stdout
    have = set(re.findall(r'\w+', txt.replace('-\n', '')))
    units, paras, blocks = truth(D)
    need = [c for u in units for c in u] + paras + [x for b in blocks for x in b]
    miss = [w for t in need for w in re.findall(r'\w+', t) if w not in have]
    if miss and os.environ.get('KINDS_DEBUG'):
        print('retry: not printed', path, miss[:5], file=sys.stderr)
    return not miss


def make_one(kind, seed, i, outdir):
    maker = MAKERS[(i + seed) % 4]
    base = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
    scale = 1.0
    for attempt in range(12):
        R = random.Random('%s/%d/%d/%d' % (kind, seed, i, attempt))
        S = pick_style(R, maker, kind)
        D = Doc(R, S)
        KINDS[kind](D, R, scale)
        if not check_doc(D):
            continue
        RENDER[maker](D, base + '.pdf')
        if pdf_pages(base + '.pdf') > 2:
            scale *= 0.75
            continue
        if all_printed(D, base + '.pdf'):
            break
    else:
        raise RuntimeError('no page made for %s' % base)
    units, paras, blocks = truth(D)
    json.dump({'maker': maker, 'units': units, 'paras': paras, 'blocks': blocks}, open(base + '.json', 'w'), ensure_ascii=False, indent=1)


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in KINDS:
        sys.exit('usage: kinds.py KIND SEED COUNT OUTDIR   (KIND one of %s)' % ' '.join(sorted(KINDS)))
    kind, seed, count, outdir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        make_one(kind, seed, i, outdir)


if __name__ == '__main__':
    main()
