#!/usr/bin/python3
"""Draw business pages a sales or customer team files, at random from a seed, each with the text
that must read whole written beside it.

    /usr/bin/python3 customer-pages.py KIND SEED COUNT OUTDIR

  purchase     a purchase order: supplier and ship-to blocks, order details, items, totals, terms
  credit       a credit note: customer beside the credit's details, credited lines, how it applies
  rma          a returns authorisation: return-from, return-to and details, items, instructions
  shiprates    a shipping rate table: weight bands by zone, region or service, surcharges, notes
  pricechange  a price change letter: recipient, old and new prices with dates, closing lines
  booking      a booking confirmation: client beside the booking, dated lines, deposit and balance
  casesum      a support case summary: case beside contact, a timeline, resolution, hours spent
  qbr          a quarterly business review: account beside the customer team, KPIs, actions

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json ({maker, units, paras, blocks}).
A page is first described as a list of elements (titles, paragraphs, blocks side by side,
tables, lists); four makers then set that description each in its own natural way, and the
truth is taken from the description, not from any maker, so all four are judged alike."""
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


def k_purchase(w, r, maker):
    """Purchase order: vendor and ship-to blocks (and PO details), line items, totals, terms."""
    w.pick_money(maker)
    buyer = w.company()
    els = []
    if r.random() < 0.7:
        els.append(P(buyer, align=r.choice([None, 'right'])))
        street, town = w.address(company=buyer, attn=False, nlines=3)[1:3]
        els.append(P('%s, %s' % (street, town), size='s', align=els[-1]['align']))
    po = w.code(r.choice(['PO-99999', '45000999', 'PO 9999/99', 'P9999-99']))
    els.append(T(r.choice(['Purchase Order', 'PURCHASE ORDER', 'Purchase Order %s' % po])))
    vendor = B(r.choice(['Vendor', 'Supplier', 'To:', 'Vendor:']), w.address())
    ship = B(r.choice(['Ship to', 'Deliver to', 'Delivery address', 'Ship To:']),
             w.address(company=r.choice([buyer + ' Warehouse', buyer + ' ' + r.choice(['Depot', 'Stores']), None])))
    om = r.randint(1, 10)
    pairs = [('PO number:', po), ('Order date:', w.date(om)), ('Buyer:', w.person())]
    if r.random() < 0.6:
        pairs.append(('Required by:', w.date(om + r.randint(1, 2))))
    if r.random() < 0.6:
        pairs.append(('Terms:', r.choice(['Net 30', 'Net 45', '30 days EOM', 'Net 60', '2/10 Net 30'])))
    if r.random() < 0.4:
        pairs.append(('Currency:', w.cur_code))
    det = B(r.choice(['Order details', 'PO details', None]), pairs=pairs)
    lay = r.choice(['three', 'two_then_kv', 'kv_then_two'])
    if lay == 'three':
        els.append(BLOCKS([vendor, ship, det], r))
    elif lay == 'two_then_kv':
        els.append(BLOCKS([vendor, ship], r))
        els.append(BLOCKS([det], r))
    else:
        els.append(BLOCKS([det], r))
        els.append(BLOCKS([vendor, ship], r))
    if r.random() < 0.5:
        els.append(P(r.choice([
            'Please supply the following goods at the prices and on the terms shown below.',
            'Please confirm receipt of this order and the expected dispatch date within two working days.',
            'This order is placed under our framework agreement and replaces any earlier quotation.'])))
    have = pick_cols(r, {'desc', 'qty', 'amount'}, ['line', 'code', 'uom', 'price', 'date'], 4, 6)
    order = [c for c in ['line', 'code', 'desc', 'qty', 'uom', 'price', 'date', 'amount'] if c in have]
    longdesc = r.random() < 0.6
    heads = {'line': r.choice(['Line', '#', 'No.']), 'code': r.choice(['Item code', 'Part no.', 'SKU']),
             'desc': r.choice(['Description', 'Item', 'Item description']), 'qty': r.choice(['Qty', 'Quantity']),
             'uom': r.choice(['Unit', 'UoM']), 'price': r.choice(['Unit price', 'Price', 'Rate']),
             'date': r.choice(['Due', 'Delivery date', 'Need by']), 'amount': r.choice(['Amount', 'Total', 'Line total'])}
    aligns = {'line': r.choice('lc'), 'code': 'l', 'desc': 'l', 'qty': r.choice('rc'), 'uom': r.choice('lc'),
              'price': 'r', 'date': r.choice('lc'), 'amount': 'r'}
    rows, sub = [], 0
    goods = r.sample(GOODS, r.randint(3, 8))
    tens = r.random() < 0.4
    for k, g in enumerate(goods):
        q = w.qty(1, 60) if g[3] < 300 else w.qty(1, 6)
        p = round(r.uniform(g[2], g[3]), 2)
        amt = q * p
        sub += amt
        val = {'line': '%d0' % (k + 1) if tens else str(k + 1),
               'code': w.code(r.choice(['AA-9999', 'AAA9999', '999-9999', 'AA9999A'])),
               'desc': g[1] if longdesc else g[0], 'qty': str(q), 'uom': g[4], 'price': w.money(p),
               'date': w.date(min(12, om + r.randint(0, 2))), 'amount': w.money(amt)}
        rows.append(row([val[c] for c in order]))
    tax = round(sub * r.choice([0.05, 0.08, 0.1, 0.2]), 2)
    freight = round(r.uniform(15, 140), 2)
    tots = [('Subtotal', w.money(sub))]
    if r.random() < 0.6:
        tots.append((r.choice(['Freight', 'Shipping', 'Carriage']), w.money(freight)))
    else:
        freight = 0
    tots.append((r.choice(['Tax', 'VAT', 'Sales tax']), w.money(tax)))
    tots.append((r.choice(['Total', 'Order total', 'Total %s' % w.cur_code]), w.money(sub + tax + freight, sym=True)))
    els.append(TABLE(r, [(aligns[c], c == 'desc' and longdesc) for c in order], [heads[c] for c in order],
                     rows + total_rows(r, len(order), tots)))
    terms = ['Quote the purchase order number on every invoice, delivery note and package.',
             'Deliveries are accepted Monday to Friday between 8:00 and 16:00 at the address above.',
             'Invoices without a valid purchase order number will be returned unpaid.',
             'Goods remain the responsibility of the supplier until signed for at our goods inward desk.',
             'Partial deliveries are allowed only with the written agreement of the buyer.']
    if r.random() < 0.5:
        els.append(T(r.choice(['Terms and conditions', 'Notes', 'Delivery instructions']), level=2))
    if r.random() < 0.5:
        els.append(L(r.sample(terms, r.randint(2, 4)), numbered=r.random() < 0.5))
    else:
        for s in r.sample(terms, r.randint(1, 3)):
            els.append(P(s, size=r.choice(['n', 's'])))
    if r.random() < 0.5:
        els.append(BLOCKS([B(None, ['Authorised by: ' + w.person(), r.choice(REPS[4:6]) + ', ' + buyer])], r))
    return els


def k_credit(w, r, maker):
    """Credit note: customer block beside the credit details, reason, credited lines, totals."""
    w.pick_money(maker)
    seller = w.company()
    els = []
    if r.random() < 0.6:
        els.append(P(seller))
    cn = w.code(r.choice(['CN-99999', 'CR99999', 'CN/9999/99']))
    els.append(T(r.choice(['Credit Note', 'CREDIT NOTE', 'Credit Memo', 'Credit Note ' + cn])))
    inv = w.code(r.choice(['INV-99999', 'SI999999', '9999-99']))
    cust = B(r.choice(['Credit to', 'Customer', 'Issued to', None]), w.address())
    pairs = [(r.choice(['Credit note no.', 'Credit note:', 'Number']), cn), ('Date', w.date()),
             (r.choice(['Original invoice', 'Against invoice', 'Invoice ref.']), inv)]
    if r.random() < 0.6:
        pairs.append(('Account', w.code(r.choice(['C99999', 'ACC-9999', '99999']))))
    if r.random() < 0.5:
        pairs.append((r.choice(['Your ref.', 'Customer PO']), w.code(r.choice(['PO 99999', 'AA-9999']))))
    if r.random() < 0.5:
        pairs = [(k.rstrip(':') + ':', v) for k, v in pairs]
    det = B(r.choice([None, 'Details', 'Credit details']), pairs=pairs)
    els.append(BLOCKS([cust, det] if r.random() < 0.75 else [det, cust], r))
    reason = r.choice([
        'Credit for goods returned damaged in transit, as agreed with our customer service team.',
        'Credit for a pricing error on the original invoice: the agreed contract price was not applied.',
        'Credit for items short delivered on the original order and not sent on afterwards.',
        'Goodwill credit following the service outage reported in your support case.',
        'Credit for returned goods received back in our warehouse in resaleable condition.'])
    if r.random() < 0.5:
        els.append(P('Reason: ' + reason))
    else:
        els.append(P(reason))
    have = pick_cols(r, {'desc', 'amount'}, ['code', 'qty', 'price', 'inv', 'tax'], 3, 6)
    if 'price' in have:
        have.add('qty')
    order = [c for c in ['inv', 'code', 'desc', 'qty', 'price', 'tax', 'amount'] if c in have]
    heads = {'inv': 'Invoice', 'code': r.choice(['Item', 'Product code', 'SKU']), 'desc': 'Description',
             'qty': r.choice(['Qty', 'Qty returned', 'Quantity']), 'price': r.choice(['Unit price', 'Price']),
             'tax': r.choice(['VAT %', 'Tax rate', 'Tax']), 'amount': r.choice(['Credit', 'Amount', 'Net credit'])}
    longdesc = r.random() < 0.5
    neg = r.random() < 0.35
    rows, sub = [], 0
    rate = r.choice([0, 5, 10, 20])
    for g in r.sample(GOODS, r.randint(2, 6)):
        q = w.qty(1, 12)
        p = round(r.uniform(g[2], g[3]), 2)
        sub += q * p
        val = {'inv': inv if r.random() < 0.7 else w.code('INV-99999'), 'code': w.code(r.choice(['AA-9999', 'AAA9999'])),
               'desc': g[1] if longdesc else g[0], 'qty': str(-q if neg else q), 'price': w.money(p),
               'tax': '%d%%' % rate if heads['tax'] != 'Tax' else w.money(q * p * rate / 100),
               'amount': w.money(-q * p if neg else q * p)}
        rows.append(row([val[c] for c in order]))
    tax = round(sub * rate / 100, 2)
    sg = -1 if neg else 1
    tots = [(r.choice(['Net credit', 'Subtotal']), w.money(sg * sub)), ((r.choice(['VAT', 'Tax']) + ' at %d%%' % rate), w.money(sg * tax)),
            (r.choice(['Total credit', 'Credit total', 'Amount credited']), w.money(sg * (sub + tax), sym=True))]
    els.append(TABLE(r, [({'amount': 'r', 'price': 'r', 'qty': r.choice('rc'), 'tax': r.choice('rc')}.get(c, 'l'), c == 'desc' and longdesc)
                         for c in order], [heads[c] for c in order], rows + total_rows(r, len(order), tots)))
    after = [r.choice(['This credit has been applied to your account and will be set against your next invoice.',
                       'The amount credited will be refunded to the original card within five working days.',
                       'Please deduct this credit from your next payment and quote the credit note number.']),
             r.choice(['Questions about this credit note? Call our accounts team on 0113 496 0721.',
                       'For any queries contact accounts@%s.com quoting the number above.' % seller.split()[0].lower(),
                       'No further action is needed on your part.'])]
    for s in after[:r.randint(1, 2)]:
        els.append(P(s, size=r.choice(['n', 's'])))
    return els


REASONS = [('D01', 'Damaged in transit'), ('D02', 'Faulty on arrival'), ('W01', 'Wrong item sent'),
           ('W02', 'Wrong quantity sent'), ('C01', 'Customer ordered in error'), ('F01', 'Failed under warranty'),
           ('E01', 'Not as described'), ('L01', 'Arrived too late')]
ACTIONS = ['Replace', 'Repair', 'Refund', 'Credit', 'Inspect', 'Exchange']


def k_rma(w, r, maker):
    """Returns authorisation: customer and return-to blocks, RMA details, items returned, reason
    code legend, numbered instructions."""
    w.pick_money(maker)
    els = []
    rma = w.code(r.choice(['RMA-999999', 'RMA99999', 'R-9999-99']))
    els.append(T(r.choice(['Return Material Authorisation', 'Returns Authorization', 'RMA Form', 'Return Authorisation ' + rma])))
    if r.random() < 0.5:
        els.append(P(r.choice(['Please print this page and enclose it with the goods you send back.',
                               'Your return has been approved. Send the items below within 30 days.',
                               'Goods sent back without this authorisation will be refused at our dock.'])))
    cust = B(r.choice(['Return from', 'Customer', 'Returned by']), w.address())
    to = B(r.choice(['Return to', 'Send to', 'Returns address']), w.address(company=w.company() + ' ' + r.choice(['Returns', 'Returns Centre', 'Service Depot'])))
    im = r.randint(1, 11)
    pairs = [('RMA number', rma), ('Issued', w.date(im)), ('Valid until', w.date(im + 1))]
    if r.random() < 0.6:
        pairs.append(('Case', w.code(r.choice(['CS-99999', '99999999']))))
    if r.random() < 0.5:
        pairs.append(('Original order', w.code(r.choice(['SO-99999', '9999999']))))
    if r.random() < 0.4:
        pairs = [(k + ':', v) for k, v in pairs]
    det = B(r.choice(['Authorisation', 'RMA details', None]), pairs=pairs)
    lay = r.choice(['three', 'two_kv', 'kv_two'])
    if lay == 'three':
        els.append(BLOCKS([cust, to, det], r))
    elif lay == 'two_kv':
        els.append(BLOCKS([cust, to], r))
        els.append(BLOCKS([det], r))
    else:
        els.append(BLOCKS([det, cust], r))
        els.append(BLOCKS([to], r))
    have = pick_cols(r, {'serial', 'desc', 'reason'}, ['part', 'qty', 'action', 'value'], 4, 6)
    order = [c for c in ['part', 'serial', 'desc', 'qty', 'reason', 'action', 'value'] if c in have]
    heads = {'part': r.choice(['Part no.', 'Item code']), 'serial': r.choice(['Serial no.', 'Serial number', 'Lot']),
             'desc': r.choice(['Description', 'Product']), 'qty': 'Qty', 'reason': r.choice(['Reason', 'Reason code', 'Code']),
             'action': r.choice(['Action', 'Resolution', 'Outcome']), 'value': r.choice(['Value', 'Refund value'])}
    longdesc = r.random() < 0.4
    codes = r.sample(REASONS, r.randint(3, 5))
    rows = []
    for g in r.sample(GOODS, r.randint(2, 6)):
        c = r.choice(codes)
        val = {'part': w.code(r.choice(['AA-9999', '99-999-99'])), 'serial': w.code(r.choice(['SN9A9A99A9', '9999A99999', 'AAA9999999'])),
               'desc': g[1] if longdesc else g[0], 'qty': str(w.qty(1, 6)), 'reason': c[0] if r.random() < 0.7 else c[1],
               'action': r.choice(ACTIONS), 'value': w.money(r.uniform(g[2], g[3]))}
        rows.append(row([val[c] for c in order]))
    els.append(TABLE(r, [({'qty': r.choice('rc'), 'value': 'r', 'reason': r.choice('lc')}.get(c, 'l'), c == 'desc' and longdesc)
                         for c in order], [heads[c] for c in order] if r.random() < 0.9 else None, rows))
    if r.random() < 0.75:
        if r.random() < 0.5:
            els.append(T(r.choice(['Reason codes', 'Key to reason codes']), level=2))
        els.append(TABLE(r, [('l', False), ('l', False)], [r.choice(['Code', 'Reason code']), 'Meaning'] if r.random() < 0.5 else None,
                         [row(list(c)) for c in codes], full=False))
    steps = ['Pack each item in its original packaging where possible, with all accessories.',
             'Write the RMA number clearly on the outside of every box.',
             'Enclose a copy of this form inside the first box.',
             'Book the collection with our carrier or send by tracked post within 30 days.',
             'Keep your proof of postage until the return has been processed.',
             'Refunds and replacements are processed within ten working days of receipt.']
    if r.random() < 0.5:
        els.append(T(r.choice(['How to return your goods', 'Instructions', 'Before you send']), level=2))
    els.append(L(r.sample(steps, r.randint(3, 5)) if r.random() < 0.5 else steps[:r.randint(3, 6)], numbered=r.random() < 0.7))
    return els


def k_shiprates(w, r, maker):
    """Shipping rate table: weight bands down, zones or services across, groups of rows per
    service, surcharges and footnotes."""
    w.pick_money(maker)
    carrier = w.company().split()[0] + ' ' + r.choice(['Parcel', 'Freight', 'Express', 'Courier'])
    els = [T(r.choice(['Shipping Rates', 'Parcel Rates %d' % w.year, '%s Rate Table' % carrier, 'Delivery Charges']))]
    eff = w.long_date()
    els.append(P(r.choice(['Rates effective from %s until further notice.' % eff,
                           'These rates apply to all shipments collected on or after %s.' % eff,
                           'Prices for %s customers, valid from %s. All rates exclude VAT.' % (carrier, eff)])))
    ncols = r.randint(3, 6)
    across = r.choice(['zones', 'regions', 'services'])
    if across == 'zones':
        cols = ['Zone %d' % (k + 1) for k in range(ncols - 1)]
    elif across == 'regions':
        cols = r.sample(['Local', 'Regional', 'National', 'Highlands', 'Islands', 'Europe', 'Rest of World'], ncols - 1)
    else:
        cols = r.sample(['Economy', 'Standard', 'Next day', 'Before noon', 'Saturday', 'Timed'], ncols - 1)
    first = r.choice(['Weight', 'Weight band', 'Parcel weight', 'Up to'])
    bands = r.choice([[0.5, 1, 2, 5, 10, 20, 30], [1, 2, 5, 10, 15, 25], [0.25, 0.5, 1, 2, 3, 5, 10]])
    bands = bands[:r.randint(4, len(bands))]
    style = r.choice(['upto', 'range', 'plain'])
    groups = [None]
    if across != 'services' and r.random() < 0.6:
        groups = r.sample(['Standard (3 to 5 days)', 'Express (next working day)', 'Economy (5 to 7 days)', 'Tracked 48'], r.randint(2, 3))
    sym_each = r.random() < 0.4
    rows = []
    base0 = r.uniform(3, 9)
    for gi, g in enumerate(groups):
        if g:
            rows.append(row([g], kind='group', span=[ncols], gap=gi > 0))
        prev = 0
        for b in bands:
            lab = {'upto': 'Up to %s kg' % b, 'range': '%s to %s kg' % (prev, b), 'plain': '%s kg' % b}[style]
            if first == 'Up to':
                lab = '%s kg' % b
            prev = b
            cells = [lab]
            for k in range(ncols - 1):
                v = base0 * (1 + 0.35 * gi) * (1 + 0.18 * k) * (1 + 0.22 * bands.index(b))
                cells.append(w.money(v, sym=sym_each) if r.random() > 0.04 or k == 0 else r.choice(['n/a', 'POA']))
            rows.append(row(cells))
    head = [first] + cols
    if not sym_each and w.money_style not in ('plain', 'eurx') and r.random() < 0.5:
        head = [first] + ['%s (%s)' % (c, w.cur_code) for c in cols] if ncols < 5 else head
    nalign = r.choice('rc')
    els.append(TABLE(r, [(r.choice('lc'), False)] + [(nalign, False)] * (ncols - 1), head, rows))
    if r.random() < 0.6:
        if r.random() < 0.5:
            els.append(T(r.choice(['Surcharges', 'Additional charges']), level=2))
        sur = r.sample([('Fuel surcharge', 'All services', '%d%% of the rate' % r.randint(4, 14)),
                        ('Remote area', 'Highlands and islands', w.money(r.uniform(3, 12), sym=True)),
                        ('Oversize parcel', 'Longest side over 120 cm', w.money(r.uniform(8, 25), sym=True)),
                        ('Saturday delivery', 'Next day services only', w.money(r.uniform(5, 15), sym=True)),
                        ('Signature on delivery', 'Any service', w.money(r.uniform(0.5, 2.5), sym=True)),
                        ('Failed delivery', 'Third attempt and after', w.money(r.uniform(4, 9), sym=True))], r.randint(2, 5))
        three = r.random() < 0.6
        els.append(TABLE(r, [('l', False), ('l', False), ('r', False)] if three else [('l', False), ('r', False)],
                         (['Surcharge', 'Applies to', 'Charge'] if three else ['Surcharge', 'Charge']) if r.random() < 0.7 else None,
                         [row(list(s) if three else [s[0], s[2]]) for s in sur], full=r.random() < 0.3))
    notes = ['Weights are rounded up to the next band. Volumetric weight applies where it is greater.',
             'Parcels over 30 kg must be booked as freight and are quoted on request.',
             'Zone maps and a full list of postcodes are available from your account manager.',
             'Rates are per parcel and exclude VAT and any customs duties.',
             'A fuel surcharge is reviewed monthly and applied to the total of each invoice.']
    for s in r.sample(notes, r.randint(1, 3)):
        els.append(P(s, size=r.choice(['n', 's'])))
    return els


def k_pricechange(w, r, maker):
    """Price change notice: a letter with the recipient block (and reference block), a table of
    old and new prices, dates, change in per cent, closing lines and signature."""
    w.pick_money(maker)
    seller = w.company()
    els = []
    if r.random() < 0.6:
        els.append(P(seller, align=r.choice([None, 'right', 'center'])))
    cust = B(None, w.address(attn=r.random() < 0.6))
    ref = B(None, pairs=[('Date:', w.long_date()), ('Account:', w.code(r.choice(['C99999', 'ACC-9999']))),
                         ('Reference:', w.code(r.choice(['PCN-99-999', 'PC9999'])))][:r.randint(2, 3)])
    if r.random() < 0.6:
        els.append(BLOCKS([cust, ref], r))
    else:
        els.append(BLOCKS([cust], r))
        els.append(P(w.long_date(), align=r.choice([None, 'right'])))
    eff = w.long_date()
    els.append(T(r.choice(['Notice of price change', 'Price change notice', 'Important: changes to your prices',
                           'Price update effective %s' % eff]), level=2))
    first = cust['lines'][1] if cust['lines'][1].startswith(('Attn', 'FAO')) else ''
    name = first.replace('Attn: ', '').replace('FAO ', '') if first else None
    els.append(P('Dear %s,' % (name.split()[0] if name and r.random() < 0.5 else name or 'Customer')))
    els.append(P(r.choice([
        'We are writing to let you know that the prices of some of the products you buy from us will change from %s.' % eff,
        'Following increases in the cost of raw materials and freight, we will be adjusting our list prices from %s.' % eff,
        'As part of our annual review, the prices below will apply to all orders placed on or after %s.' % eff])))
    if r.random() < 0.5:
        els.append(P(r.choice(['Orders placed before that date will be invoiced at the current prices.',
                               'Your contract discount continues to apply on top of the new list prices.',
                               'Several lines have gone down in price, and these are marked in the table.'])))
    have = pick_cols(r, {'prod', 'old', 'new'}, ['code', 'pct', 'date', 'uom'], 3, 6)
    order = [c for c in ['code', 'prod', 'uom', 'old', 'new', 'pct', 'date'] if c in have]
    heads = {'code': r.choice(['Code', 'SKU', 'Item no.']), 'prod': r.choice(['Product', 'Description']),
             'uom': r.choice(['Pack', 'Unit']), 'old': r.choice(['Current price', 'Old price', 'Was']),
             'new': r.choice(['New price', 'From %s' % eff.split(',')[0] if ',' in eff else 'New', 'Now']),
             'pct': r.choice(['Change', 'Change %', '+/-']), 'date': 'Effective'}
    rows = []
    longp = r.random() < 0.3
    for g in r.sample(GOODS, r.randint(3, 9)):
        old = r.uniform(g[2], g[3])
        ch = r.choice([2.5, 3, 3.5, 4, 5, 6, 7.5, 8, -2, -5, 0])
        new = old * (1 + ch / 100)
        val = {'code': w.code(r.choice(['AA-9999', 'AAA999', '99999'])), 'prod': g[1] if longp else g[0], 'uom': g[4],
               'old': w.money(old), 'new': w.money(new), 'pct': ('%+.1f%%' % ch) if ch else r.choice(['0.0%', 'nil']),
               'date': w.date()}
        rows.append(row([val[c] for c in order]))
    els.append(TABLE(r, [({'old': 'r', 'new': 'r', 'pct': r.choice('rc'), 'date': r.choice('lc'), 'uom': r.choice('lc')}.get(c, 'l'),
                          c == 'prod' and longp) for c in order], [heads[c] for c in order], rows))
    for s in r.sample(['If you would like to place an order at the current prices, please do so before %s.' % eff,
                       'Your account manager will be in touch to talk through what this means for your business.',
                       'Thank you for your continued custom. We value our partnership and work hard to keep our prices fair.',
                       'A full price list can be downloaded from the customer portal.'], r.randint(1, 3)):
        els.append(P(s))
    sig = w.person()
    els.append(P(r.choice(['Yours sincerely,', 'Kind regards,', 'With best regards,'])))
    els.append(BLOCKS([B(None, [sig, r.choice(REPS[:3]), seller][:r.randint(2, 3)])], r))
    return els


def k_booking(w, r, maker):
    """Booking confirmation for rooms, stands or services: client beside booking details,
    reservation lines with dates and times, totals with deposit and balance, policy text."""
    w.pick_money(maker)
    venue = r.choice(['The ' + r.choice(CO1) + ' Hotel', r.choice(CO1) + ' Conference Centre',
                      r.choice(CO1) + ' Exhibition Hall', r.choice(CO1) + ' Business Park'])
    els = [P(venue, align=r.choice([None, 'center', 'right']))]
    ref = w.code(r.choice(['BK-999999', 'AAA99999', '9999-AA-99']))
    els.append(T(r.choice(['Booking Confirmation', 'Reservation confirmed', 'Confirmation of booking', 'Booking ' + ref])))
    client = B(r.choice(['Client', 'Booked for', 'Guest', 'Organiser', None]), w.address(attn=True))
    month = r.randint(2, 12)
    pairs = [(r.choice(['Booking ref.', 'Confirmation no.', 'Reference']), ref), ('Booked on', w.date(r.randint(1, month - 1))),
             ('Status', r.choice(['Confirmed', 'Provisional', 'Confirmed, deposit paid']))]
    if r.random() < 0.6:
        pairs.append(('Event', r.choice(['Sales kickoff', 'Partner summit', 'Customer roadshow', 'Regional training', 'Product launch'])))
    if r.random() < 0.5:
        pairs.append(('Contact', w.person()))
    if r.random() < 0.4:
        pairs = [(k + ':', v) for k, v in pairs]
    det = B(r.choice(['Booking details', None]), pairs=pairs)
    els.append(BLOCKS([client, det] if r.random() < 0.7 else [det, client], r))
    if r.random() < 0.6:
        els.append(P(r.choice(['Thank you for your booking. Please check the details below and tell us of any changes.',
                               'We are pleased to confirm the following arrangements for your event.',
                               'This confirms your reservation. Please bring this page or the reference above on arrival.'])))
    items = [('Meeting room %s, full day' % r.choice(['Birch', 'Oak', 'Willow', 'Cedar']), 'room', 380, 900),
             ('Meeting room %s, half day' % r.choice(['Rowan', 'Hazel', 'Elm']), 'room', 200, 480),
             ('Double room, bed and breakfast', 'night', 95, 210), ('Single room, room only', 'night', 70, 160),
             ('Day delegate package', 'person', 38, 75), ('Working lunch buffet', 'person', 14, 28),
             ('Projector and screen', 'day', 60, 150), ('Exhibition stand, shell scheme, nine square metres', 'stand', 900, 2400),
             ('Evening dinner, three courses', 'person', 35, 70), ('Car park permit', 'day', 8, 20),
             ('Coffee and pastries on arrival', 'person', 6, 12)]
    have = pick_cols(r, {'date', 'item', 'amount'}, ['time', 'qty', 'rate', 'where'], 4, 6)
    if 'rate' in have:
        have.add('qty')     # a rate beside an amount needs the quantity between them
    order = [c for c in ['date', 'time', 'item', 'where', 'qty', 'rate', 'amount'] if c in have]
    heads = {'date': 'Date', 'time': r.choice(['Time', 'Times']), 'item': r.choice(['Item', 'Description', 'Booking']),
             'where': r.choice(['Room', 'Location', 'Venue']), 'qty': r.choice(['Qty', 'Guests', 'No.']),
             'rate': r.choice(['Rate', 'Price', 'Unit']), 'amount': r.choice(['Amount', 'Total', 'Cost'])}
    day = r.randint(1, 20)
    rows, total = [], 0
    for k, it in enumerate(r.sample(items, r.randint(3, 7))):
        q = 1 if it[1] in ('room', 'stand') else w.qty(2, 40)
        rate = r.uniform(it[2], it[3])
        total += q * rate
        h = r.choice([8, 9, 10, 12, 13, 18, 19])
        val = {'date': w.date(month, day + r.randint(0, 2)), 'time': r.choice(['%02d:00 to %02d:00' % (h, h + r.randint(1, 4)),
                                                                               '%02d:30' % h, 'All day', '%d.00' % h]),
               'item': it[0], 'where': r.choice(['Ground floor', 'Atrium', 'Level 2', 'Main hall', 'Garden suite', 'Reception']),
               'qty': str(q), 'rate': w.money(rate), 'amount': w.money(q * rate)}
        rows.append(row([val[c] for c in order]))
    rows.sort(key=lambda rw: rw['cells'][0])
    dep = round(total * r.choice([0.2, 0.25, 0.3, 0.5]), 2)
    tots = [('Total', w.money(total, sym=True))]
    if r.random() < 0.5:
        vat = total * 0.2
        tots = [('Subtotal', w.money(total)), ('VAT 20%', w.money(vat)), ('Total', w.money(total + vat, sym=True))]
        total += vat
    tots += [(r.choice(['Deposit paid', 'Less deposit received']), w.money(dep)), (r.choice(['Balance due', 'Balance to pay']), w.money(total - dep, sym=True))]
    els.append(TABLE(r, [({'date': 'l', 'time': r.choice('lc'), 'qty': r.choice('rc'), 'rate': 'r', 'amount': 'r'}.get(c, 'l'),
                          c == 'item' and r.random() < 0.4) for c in order], [heads[c] for c in order], rows + total_rows(r, len(order), tots)))
    bal = w.long_date()
    pol = ['The balance is due by %s. Payment can be made by bank transfer or card.' % bal,
           'Cancellations made more than 28 days before arrival are refunded in full, less the deposit.',
           'Final numbers for catering are needed seven days before the event.',
           'Check in is from 15:00 and rooms must be vacated by 11:00 on the day of departure.',
           'Parking is free for guests staying overnight. Please register your car at reception.']
    if r.random() < 0.5:
        els.append(T(r.choice(['Terms of booking', 'Cancellation policy', 'Good to know']), level=2))
    if r.random() < 0.5:
        els.append(L(r.sample(pol, r.randint(2, 4))))
    else:
        for s in r.sample(pol, r.randint(1, 3)):
            els.append(P(s))
    return els


CASES = [
    ('CardPay Terminal T3',
     'Card payments on two of the five tills fail with a timeout at busy times, while the other tills work normally.',
     ['Reproduced the timeout in the test lab with the customer till configuration.',
      'Engineering confirmed a defect in the connection pool and scheduled a fix.',
      'Applied a workaround remotely and asked the customer to monitor over the weekend.',
      'Hotfix 4.2.1 released and installed on all tills at the customer site.'],
     'A defect in the payment service held connections open after a timeout. Version 4.2.1 closes them correctly.'),
    ('LedgerLine Cloud',
     'Invoices exported to the accounts package show the wrong tax code on lines with a discount.',
     ['Checked three sample invoices with the customer and confirmed the wrong tax code.',
      'Found an old entry in the tax mapping table for discounted lines.',
      'Corrected the mapping entry and exported the affected invoices again.',
      'Customer finance team checked the new export against their ledger.'],
     'The tax mapping table had an old entry for discounted lines. The entry was corrected and invoices were exported again.'),
    ('Orbit CRM',
     'Users at the Leeds office cannot sign in after the weekend update and see a licence error.',
     ['Confirmed that all users at one office are affected and other offices are not.',
      'Found that the update reset the licence server address for that office.',
      'Set the licence server address back and restarted the sign in service.',
      'Added a check for the licence server address to the update script.'],
     'The weekend update reset the licence server address. It was set back and a check was added to the update script.'),
    ('Helix Phone System',
     'Calls to the sales queue drop after 30 seconds on hold when more than ten callers are waiting.',
     ['Listened to call recordings and matched the drops to the queue length.',
      'Found the queue limit on the phone system set to ten callers.',
      'Raised the queue limit to forty and moved hold music to the local server.',
      'Ran a test with twenty callers on hold for five minutes without a drop.'],
     'The queue limit on the phone system was set to ten callers. It was raised to forty and hold music was moved to the local server.'),
    ('StockPilot',
     'The nightly stock sync stopped on the third of the month and orders are being sold beyond stock.',
     ['Found the sync job failing on a product with an empty barcode.',
      'Asked the customer to fill in the missing barcode on the product record.',
      'Changed the sync job to skip and report records it cannot read.',
      'Ran a full sync by hand and checked stock levels with the warehouse.'],
     'One product record had an empty barcode, which stopped the sync. The job now skips such records and reports them.'),
]


def k_casesum(w, r, maker):
    """Support case summary: case details beside the customer contact, the issue, a timeline of
    actions with wrapping notes, the resolution, time spent."""
    els = []
    case = w.code(r.choice(['CS-999999', '00999999', 'INC9999999', 'SR-99-9999']))
    els.append(T(r.choice(['Support Case Summary', 'Case summary: ' + case, 'Case Report', 'Customer Support Case ' + case])))
    comp = w.company()
    prod, issue, specific, resolution = r.choice(CASES)
    opened = r.randint(1, 9)
    m = r.randint(1, 11)
    n = r.randint(4, 8)
    steps = ['Case logged from the customer portal and assigned to the first line queue.',
             'Called the customer to confirm the symptoms and collected logs from the affected site.']
    if n > 6:
        steps.append('Escalated to second line support with the logs and steps to reproduce attached.')
    steps += specific[:n - len(steps) - 1]
    steps.append('Customer confirmed the fault is resolved. Case closed with agreement.')
    closed = r.random() < 0.7
    if not closed:
        steps = steps[:-1]
    pairs = [('Case number', case), ('Product', prod), ('Priority', r.choice(['P1 Critical', 'P2 High', 'P3 Normal', 'P4 Low'])),
             ('Status', r.choice(['Resolved', 'Closed']) if closed else r.choice(['Pending customer', 'In progress', 'Monitoring'])),
             ('Opened', w.date(m, opened))]
    if closed and r.random() < 0.7:
        pairs.append(('Closed', w.date(m, min(28, opened + len(steps)))))
    if r.random() < 0.6:
        pairs.append(('Owner', w.person()))
    if r.random() < 0.4:
        pairs = [(k + ':', v) for k, v in pairs]
    det = B(r.choice(['Case details', None]), pairs=pairs)
    cname = w.person()
    dom = comp.split()[0].lower()
    clines = [cname, r.choice(['IT Manager', 'Office Manager', 'Finance Director', 'Store Manager', 'Operations Lead']), comp,
              '%s.%s@%s.com' % (cname.split()[0].lower(), cname.split()[1].lower(), dom),
              r.choice(['+44 113 496 %04d', '(555) 014 %04d', '+353 21 490 %04d']) % r.randint(0, 9999)]
    if r.random() < 0.4:
        del clines[1]
    cust = B(r.choice(['Customer', 'Contact', 'Reported by']), clines)
    els.append(BLOCKS([det, cust] if r.random() < 0.6 else [cust, det], r))
    els.append(T(r.choice(['Issue', 'Problem description', 'Summary']), level=2))
    els.append(P(issue))
    have = pick_cols(r, {'date', 'action'}, ['time', 'by', 'kind', 'mins'], 3, 5)
    order = [c for c in ['date', 'time', 'by', 'kind', 'action', 'mins'] if c in have]
    heads = {'date': 'Date', 'time': 'Time', 'by': r.choice(['By', 'Agent', 'Owner']), 'kind': r.choice(['Type', 'Channel']),
             'action': r.choice(['Action', 'Notes', 'Activity', 'Update']), 'mins': r.choice(['Mins', 'Minutes', 'Time spent'])}
    agents = [w.person() for _ in range(3)]
    if r.random() < 0.5:
        agents = ['%s. %s' % (a.split()[0][0], a.split()[1]) for a in agents]
    rows = []
    d = opened
    for k, s in enumerate(steps):
        val = {'date': w.date(m, min(d, 28)), 'time': '%02d:%02d' % (8 + k % 9, r.choice([0, 5, 12, 20, 35, 47])),
               'by': agents[0] if k < 2 else r.choice(agents[1:]), 'kind': r.choice(['Phone', 'Email', 'Portal', 'Remote', 'Internal']),
               'action': s, 'mins': str(r.choice([5, 10, 15, 20, 30, 45, 60, 90]))}
        rows.append(row([val[c] for c in order]))
        d += r.choice([0, 1, 1, 2])
    els.append(T(r.choice(['Timeline', 'Case history', 'Activity log']), level=2))
    els.append(TABLE(r, [({'mins': 'r', 'time': r.choice('lc'), 'kind': r.choice('lc')}.get(c, 'l'), c == 'action') for c in order],
                     [heads[c] for c in order] if r.random() < 0.9 else None, rows))
    els.append(T(r.choice(['Resolution', 'Root cause and fix', 'Outcome']) if closed else 'Current status', level=2))
    els.append(P(resolution if closed else 'A fix is planned for the next release. ' + r.choice([
        'We will update you when it is scheduled.', 'The workaround remains in place until then.'])))
    if r.random() < 0.6:
        spent = [('First line', r.randint(1, 4) * 0.25), ('Second line', r.randint(2, 12) * 0.25), ('Engineering', r.randint(2, 16) * 0.5)]
        srows = [row([a, '%.2f' % h]) for a, h in spent]
        srows += total_rows(r, 2, [('Total hours', '%.2f' % sum(h for _, h in spent))], style='last2')
        els.append(TABLE(r, [('l', False), ('r', False)], [r.choice(['Team', 'Support level']), 'Hours'], srows, full=False))
    if r.random() < 0.5:
        els.append(P(r.choice(['Please reply within seven days if the fault comes back, and the case will be reopened.',
                               'We would be grateful if you could complete the short survey sent by email.'])))
    return els


def k_qbr(w, r, maker):
    """Quarterly business review: account details beside the customer team, KPI table by quarter,
    highlights, open actions with owners and dates."""
    w.pick_money(maker)
    comp = w.company()
    q = r.randint(1, 4)
    els = [T(r.choice(['Quarterly Business Review', 'QBR: %s' % comp, 'Quarterly Business Review Q%d %d' % (q, w.year)]))]
    if r.random() < 0.7:
        els.append(P('Prepared for %s by %s, %s, on %s.' % (comp if not els[0]['text'].startswith('QBR') else 'the account team',
                                                          w.person(), r.choice(REPS[:2]), w.long_date())))
    acct = B(r.choice(['Account', 'Account details', None]), pairs=[
        ('Customer', comp), ('Plan', r.choice(['Enterprise', 'Business Plus', 'Growth', 'Premier Support'])),
        ('Contract value', w.money(r.uniform(20000, 400000), sym=True)), ('Renewal date', w.date())][:r.randint(3, 4)])
    team = B(r.choice(['Customer team', 'Attendees', 'Stakeholders']),
             ['%s, %s' % (w.person(), t) for t in r.sample(['Head of Operations', 'IT Director', 'Procurement Lead', 'Finance Director',
                                                         'Sales Director', 'Service Manager'], r.randint(2, 4))])
    els.append(BLOCKS([acct, team], r))
    nq = r.randint(2, 4)
    withyear = r.random() < 0.5
    qs = []
    for k in range(nq):
        qq, y = q - (nq - 1 - k), w.year
        if qq < 1:
            qq, y = qq + 4, y - 1
        qs.append('Q%d %d' % (qq, y) if withyear else 'Q%d' % qq)
    def series(lo, hi, fmt, drift=0.08):
        v = r.uniform(lo, hi)
        out = []
        for _ in range(len(qs) + 1):
            out.append(fmt(v))
            v = min(hi, max(lo, v * (1 + r.uniform(-drift, drift * 1.5))))
        return out
    metrics = [('Active users', 80, 2400, lambda v: '{:,}'.format(int(v))), ('Licences used', 55, 99, lambda v: '%d%%' % v),
               ('Orders placed', 300, 9000, lambda v: '{:,}'.format(int(v))), ('Spend', 5000, 90000, lambda v: w.money(v)),
               ('Support cases', 3, 60, lambda v: str(int(v))), ('Average resolution (hrs)', 2, 30, lambda v: '%.1f' % v),
               ('On time delivery', 88, 99.8, lambda v: '%.1f%%' % v), ('Net promoter score', 12, 70, lambda v: str(int(v))),
               ('Uptime', 99, 99.99, lambda v: '%.2f%%' % v)]
    ms = r.sample(metrics, r.randint(4, 7))
    withtarget = r.random() < 0.5 and nq < 4
    head = [r.choice(['Metric', 'Measure', 'KPI'])] + qs + (['Target'] if withtarget else [])
    rows = []
    for name, lo, hi, f in ms:
        vals = series(lo, hi, f, 0.01 if name == 'Uptime' else 0.08)
        rows.append(row([name] + vals[:len(qs)] + ([vals[-1]] if withtarget else [])))
    els.append(T(r.choice(['Key measures', 'Performance', 'Usage and service']), level=2))
    na = r.choice('rc')
    els.append(TABLE(r, [('l', False)] + [(na, False)] * (len(head) - 1), head, rows))
    els.append(T(r.choice(['Highlights', 'What went well', 'Summary']), level=2))
    hl = ['Rollout to the %s site finished two weeks ahead of plan.' % r.choice(['Bristol', 'Dayton', 'Cork', 'Norwich']),
          'Support cases fell by a third after the training sessions in the spring.',
          'Two new teams joined the platform and now place orders through the portal.',
          'Average delivery time improved from four days to under three.',
          'The integration with the finance system went live and removed manual uploads.',
          'Usage of mobile ordering doubled over the quarter.']
    if r.random() < 0.5:
        els.append(L(r.sample(hl, r.randint(2, 4))))
    else:
        els.append(P(' '.join(r.sample(hl, r.randint(2, 3)))))
    els.append(T(r.choice(['Actions', 'Next steps', 'Open actions']), level=2))
    acts = ['Plan the upgrade to the new reporting module', 'Review licence count before renewal',
            'Run an admin training session for new team leads', 'Share the product roadmap for next year',
            'Agree the service review calendar', 'Set up single sign on for the warehouse staff',
            'Send a proposal for the second site']
    have = pick_cols(r, {'act', 'owner'}, ['due', 'status', 'no'], 3, 5)
    order = [c for c in ['no', 'act', 'owner', 'due', 'status'] if c in have]
    owners = [w.person() for _ in range(3)]
    arows = []
    for k, a in enumerate(r.sample(acts, r.randint(3, 5))):
        val = {'no': str(k + 1), 'act': a, 'owner': r.choice(owners), 'due': w.date(), 'status': r.choice(['Open', 'In progress', 'Done', 'Not started'])}
        arows.append(row([val[c] for c in order]))
    els.append(TABLE(r, [({'no': r.choice('lc'), 'due': r.choice('lc'), 'status': r.choice('lc')}.get(c, 'l'), c == 'act' and r.random() < 0.5)
                         for c in order], [{'no': '#', 'act': 'Action', 'owner': 'Owner', 'due': r.choice(['Due', 'Due date']), 'status': 'Status'}[c]
                                           for c in order], arows))
    if r.random() < 0.5:
        els.append(P('Next review: %s.' % w.long_date(), size='s'))
    return els


KINDS = {'purchase': k_purchase, 'credit': k_credit, 'rma': k_rma, 'shiprates': k_shiprates,
         'pricechange': k_pricechange, 'booking': k_booking, 'casesum': k_casesum, 'qbr': k_qbr}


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


def make(kind, seed, i, outdir):
    maker = MAKERS[(i + seed) % 4]
    name = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
    for attempt in range(40):
        r = random.Random('%s/%d/%d/%d' % (kind, seed, i, attempt))
        w = Words(r)
        els = KINDS[kind](w, r, maker)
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


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in KINDS:
        sys.exit('usage: %s KIND SEED COUNT OUTDIR   (KIND one of %s)' % (os.path.basename(sys.argv[0]), ' '.join(sorted(KINDS))))
    kind, seed, count, outdir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        make(kind, seed, i, outdir)


if __name__ == '__main__':
    main()
