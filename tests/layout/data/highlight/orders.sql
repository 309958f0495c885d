-- Monthly order report for the shop database.
-- Run against the reporting replica, never the primary.

/* Tables used:
     customers, orders, order_items, products
   Dates are stored in UTC. */

CREATE TABLE IF NOT EXISTS report_runs (
    run_id      INTEGER PRIMARY KEY,
    started_at  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    month_start DATE NOT NULL,
    note        VARCHAR(200) DEFAULT 'scheduled'
);

BEGIN TRANSACTION;

INSERT INTO report_runs (run_id, month_start, note)
VALUES (42, DATE '2024-03-01', 'manual re-run after the ''import'' fix');

SELECT c.customer_id,
       c.name AS "Customer Name",
       COUNT(DISTINCT o.order_id)        AS orders,
       SUM(oi.quantity * oi.unit_price)  AS revenue,
       ROUND(AVG(oi.unit_price), 2)      AS avg_price
  FROM customers c
  INNER JOIN orders o       ON o.customer_id = c.customer_id
  LEFT OUTER JOIN order_items oi ON oi.order_id = o.order_id
 WHERE o.created_at >= DATE '2024-03-01'
   AND o.created_at <  DATE '2024-04-01'
   AND o.status NOT IN ('cancelled', 'test')
   AND c.email NOT LIKE '%@example.com'
 GROUP BY c.customer_id, c.name
HAVING SUM(oi.quantity * oi.unit_price) > 100.50
 ORDER BY revenue DESC
 LIMIT 25 OFFSET 0;

UPDATE products
   SET price = price * 1.05 /* 5% increase */
 WHERE category_id IN (SELECT category_id FROM categories WHERE name = 'Tools')
   AND discontinued = 0;

DELETE FROM order_items WHERE quantity <= 0; -- bad rows from the old importer

SELECT CASE WHEN stock = 0 THEN 'out'
            WHEN stock < 10 THEN 'low'
            ELSE 'ok' END AS stock_level,
       CAST(price AS DECIMAL(10, 2)) AS price
  FROM products
 WHERE NOT EXISTS (SELECT 1 FROM order_items oi WHERE oi.product_id = products.product_id);

COMMIT;
-- ROLLBACK; if anything above looked wrong
