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

sys.dont_write_bytecode = True  # no compiled page machinery left beside the scripts
from pagekit.elements import *  # noqa: E402,F401,F403 (the words, the page description and the makers)

# ---------------------------------------------------------------- kinds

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


if __name__ == '__main__':
    main(KINDS)
